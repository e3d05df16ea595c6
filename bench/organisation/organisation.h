#pragma once

#include <QStringList>

#include "core/connection.h"

/// The data of a large organisation, the same rows every time: 100,000
/// employees on 50 positions, 200 workflows of three to five stages,
/// 1,000,000 requests spread evenly over the workflows and the stages 1 to 6
/// (each decided up to its stage, with the trail of its road), 50,000 salary
/// rows and the parameter lists they name.
constexpr int kEmployees = 100000;
constexpr int kWorkflows = 200;
constexpr int kRequests = 1000000;
constexpr int kSalaryRows = 50000;

/// Which of the organisation's requests are written: all of them, or
/// `requestCount` from `firstRequest` on (with every employee and workflow).
struct OrganisationPart {
    int firstRequest = 0;
    int requestCount = kRequests;
};

/// Writes the organisation into the empty schema, in one transaction.
void fillOrganisation(Connection &connection, const OrganisationPart &part = {});

/// What is wrong with the shape of the organisation on the connection: a
/// request of no employee, or stages not spread as written (every workflow
/// at every stage from 1 to 6, as often as at any other, give or take one).
/// One text per fault; empty when the shape holds.
QStringList organisationFaults(Connection &connection);
