#pragma once

#include <array>

#include <QString>
#include <QStringList>

/// A request's stage (事物.环节). Stages 1 to 5 wait for the decision of the
/// stage's position (t<N> of the workflow, as viw事物 joins it) and keep it in
/// zt<N>; stage 6 means finished. Every reading of 环节 and every column name
/// made of a stage goes through this type.
class RequestStage {
public:
    static constexpr int firstNumber = 1;
    static constexpr int lastDecidableNumber = 5;
    static constexpr int finishedNumber = 6;

    /// No stage: 0, as a submission is recorded in the trail.
    constexpr RequestStage() = default;
    /// The stage as 环节 is read: any number, even one no stage has.
    constexpr explicit RequestStage(double stored) : m_stored(stored) {}

    /// Where a submission and a change put the request.
    static constexpr RequestStage first() { return RequestStage(firstNumber); }
    /// Past the last stage: done, or rejected under the rule that a rejection ends it.
    static constexpr RequestStage finished() { return RequestStage(finishedNumber); }
    /// Every stage with a deciding position, 1 to 5, in order.
    static std::array<RequestStage, lastDecidableNumber> decidable();
    /// t1 to t5, and zt1 to zt5, in order.
    static QStringList positionColumns();
    static QStringList decisionColumns();

    /// A whole stage from 1 to 5: one with a deciding position and a decision.
    bool isDecidable() const;
    /// Stage 6.
    bool isFinished() const { return m_stored == finishedNumber; }

    /// The stage's whole number (the fraction of an odd stored value dropped).
    int number() const { return int(m_stored); }
    /// 环节 as it was read.
    double stored() const { return m_stored; }
    /// The shortest decimal writing of the stored value: whole stages read "1" to "5".
    QString text() const;

    /// Where a confirmation moves the request: the next stage, after stage 5
    /// the finished one.
    RequestStage next() const { return RequestStage(number() + 1); }

    /// t<N>: the stage's deciding position, in 工作流设置 and viw事物. Only
    /// for a decidable stage.
    QString positionColumn() const;
    /// zt<N>: the decision taken at the stage, in 事物. Only for a decidable stage.
    QString decisionColumn() const;

    friend bool operator==(RequestStage a, RequestStage b) { return a.m_stored == b.m_stored; }

private:
    double m_stored = 0;
};
