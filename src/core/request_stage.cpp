/*
 * Turns a stored stage number into the column names built from it; the two column lists walk
 * decidable() and so share its order, stage 1 first.
 */
#include "core/request_stage.h"

#include <cmath>

#include <QLocale>

std::array<RequestStage, RequestStage::lastDecidableNumber> RequestStage::decidable()
{
    std::array<RequestStage, lastDecidableNumber> stages;
    for (int number = firstNumber; number <= lastDecidableNumber; ++number)
        stages[std::size_t(number - firstNumber)] = RequestStage(number);
    return stages;
}

QStringList RequestStage::positionColumns()
{
    QStringList columns;
    for (const RequestStage stage : decidable())
        columns.append(stage.positionColumn());
    return columns;
}

QStringList RequestStage::decisionColumns()
{
    QStringList columns;
    for (const RequestStage stage : decidable())
        columns.append(stage.decisionColumn());
    return columns;
}

bool RequestStage::isDecidable() const
{
    // Comparing with the floor turns away a stored 2.5, although number() would read it as 2.
    return m_stored >= firstNumber && m_stored <= lastDecidableNumber && m_stored == std::floor(m_stored);
}

// A stored 3.0 reads "3" and gives t3 and zt3; 2.5 would give "t2.5", hence the decidable-stage
// precondition on the column names.
QString RequestStage::text() const { return QString::number(m_stored, 'g', QLocale::FloatingPointShortest); }

QString RequestStage::positionColumn() const { return u't' + text(); }

QString RequestStage::decisionColumn() const { return QStringLiteral("zt") + text(); }
