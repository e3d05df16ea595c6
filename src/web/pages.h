#pragma once

#include <QList>
#include <QString>

#include "web/html.h"

// The pages of quorix-web, rendered from what the handlers read: Simplified
// Chinese, one column that fits a phone's width, plain forms that work
// without JavaScript. Every text from the database or the browser reaches a
// page through Html's escaping.

/// What every page of a logged-in user shows around its content.
struct PageFrame {
    QString title;
    QString userText;  ///< "E02 李四（组长）", or the administrator's name
    QString formToken; ///< for the 退出 form
    QString notice;    ///< a line at the top (a saved decision, a refusal); empty: none
    bool noticeIsError = false;
};

struct LoginPageView {
    QString message; ///< why the form is shown again; empty: none
    QString typedName;
    bool employeeLogin = true;
    QString next;      ///< the page to go to after the login
    QString formToken; ///< the login form's token (its cookie holds the same)
};
Html loginPage(const LoginPageView &view);

struct PendingRow {
    QString key, workflow, employeeNumber, employeeName, stage, waited;
    QString standInMark;  ///< "代 " + the absent holder's name where the login decides as a substitute
    bool overdue = false; ///< waited past the stage's time limit
};
/// The requests a page of 待我处理 shows: a long list comes in parts.
constexpr int pendingPageSize = 100;
struct PendingPart {
    QList<PendingRow> rows;
    int first = 0; ///< the index of the first row shown in the whole list
    int total = 0; ///< the length of the whole list
};
Html pendingPage(const PageFrame &frame, const PendingPart &part);

struct OwnRequestRow {
    QString key, workflow, status, stage, where;
};
Html ownRequestsPage(const PageFrame &frame, const QList<OwnRequestRow> &rows);

struct StageRow {
    QString stage, position, decision;
    bool current = false;
};
struct RoadRow {
    QString time, stage, action, content, reason, actor;
};
struct RequestView {
    QString key, workflow, employeeNumber, employeeName, status, stageText;
    QList<StageRow> stages;
    QList<RoadRow> road;
    /// The decision form: shown when the user holds the current stage.
    bool decisionOffered = false;
    QString position; ///< the decisions read position + 确认 / 驳回
    QString version;  ///< what the request looked like when the page was made
    bool reasonNeededOnRejection = false;
    /// Why no decision form is shown; empty: nothing to say.
    QString whyNoDecision;
};
Html requestPage(const PageFrame &frame, const RequestView &view);

/// A page that only says something (a refusal, a missing page).
Html messagePage(const PageFrame &frame, const QString &text, const QString &linkTarget, const QString &linkText);
/// The same without a session (the login link instead of the menu).
Html plainMessagePage(const QString &title, const QString &text);

/// The style sheet every page links to.
QByteArray styleSheet();
