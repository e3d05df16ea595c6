/*
 * Turns the outcomes of a batch into a summary line and a table with one row per request.
 * showOutcomes() takes the counts from summaryOf() and the last two cells of each row from
 * textOf(), which asks whereItWent() about decided requests.
 */
#include "workflow/batch_results.h"

#include <algorithm>

#include <QPushButton>
#include <QTableWidgetItem>

#include "ui_batch_results.h"

namespace {

struct OutcomeText {
    QString result;
    QString detail;
};

// The ended rejection is tested first, so it is reported as such whatever stage `entered` holds.
QString whereItWent(const DecisionOutcome &decided)
{
    if (decided.rejectionEnded)
        return QStringLiteral("申请已结束");
    if (decided.entered.isFinished())
        return QStringLiteral("已完成全部环节");
    return QStringLiteral("进入环节%1").arg(decided.entered.text());
}

// The choice matters only for decided requests; refused and failed ones carry their own message as
// the detail.
OutcomeText textOf(const BatchOutcome &outcome, BatchChoice choice)
{
    switch (outcome.result) {
    case BatchResult::Decided:
        return {choice == BatchChoice::Confirm ? QStringLiteral("已确认") : QStringLiteral("已驳回"),
                whereItWent(outcome.decided)};
    case BatchResult::Lost:
        return {QStringLiteral("未保存"),
                QStringLiteral("其他用户已经处理了这一环节（或修改、删除了这条申请）。")};
    case BatchResult::Refused: return {QStringLiteral("未处理"), outcome.message};
    case BatchResult::Failed: return {QStringLiteral("保存失败"), outcome.message};
    }
    return {};
}

QString summaryOf(const QList<BatchOutcome> &outcomes)
{
    // Each call goes through the whole list once. Three decided, one lost and one refused give a
    // total of 5 and the counts 3, 1, 1 and 0.
    const auto count = [&](BatchResult result) {
        return std::count_if(outcomes.begin(), outcomes.end(),
                             [result](const BatchOutcome &outcome) { return outcome.result == result; });
    };
    return QStringLiteral("共 %1 条申请：已处理 %2 条，被他人处理 %3 条，未处理 %4 条，保存失败 %5 条。")
        .arg(outcomes.size())
        .arg(count(BatchResult::Decided))
        .arg(count(BatchResult::Lost))
        .arg(count(BatchResult::Refused))
        .arg(count(BatchResult::Failed));
}

} // namespace

BatchResultsDialog::BatchResultsDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::BatchResultsDialog>())
{
    ui->setupUi(this);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

// The complete Ui class is known here, as deleting it requires.
BatchResultsDialog::~BatchResultsDialog() = default;

void BatchResultsDialog::showOutcomes(const QList<BatchOutcome> &outcomes, BatchChoice choice)
{
    ui->outcomeSummaryLabel->setText(summaryOf(outcomes));
    QTableWidget &table = *ui->outcomeTable;
    // A shorter batch shown later drops the surplus rows of the one before.
    table.setRowCount(int(outcomes.size()));
    for (int row = 0; row < table.rowCount(); ++row) {
        const BatchOutcome &outcome = outcomes.at(row);
        const OutcomeText text = textOf(outcome, choice);
        // The position in this list is the column number: the result goes to column 3, its detail
        // to column 4.
        const QStringList cells{outcome.request.workflow, outcome.request.employee, outcome.request.stage.text(),
                                text.result, text.detail};
        // The table owns the items and deletes those it replaces.
        for (int column = 0; column < cells.size(); ++column)
            table.setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
}
