/*
 * Shows substitutions in a table and lets the user set one or end one early. A table row number
 * doubles as the index into m_substitutions, so both are refilled together from one reading. Each
 * showing first tests whether the database has the substitutes table; without it the inputs are
 * disabled and nothing is read. Storing and ending go through functions that return a refusal
 * text, or nothing on success. A reading finishes by deciding again whether the end button applies
 * to the current row.
 */
#include "workflow/substitutes_settings.h"

#include "core/data_module.h"
#include "core/decision_trail.h"
#include "core/login_context.h"
#include "core/toolkit.h"
#include "ui_substitutes_settings.h"
#include "widgets/show_handlers.h"
#include "widgets/upgrade_notice.h"

namespace {

const QString caption = QStringLiteral("系统提示");

// The order must match the cells that cellsOf returns, because readSubstitutions places each cell
// by its position in that list.
const QStringList columnTitles{QStringLiteral("被代理人"), QStringLiteral("代理人"),  QStringLiteral("开始日期"),
                               QStringLiteral("结束日期"), QStringLiteral("状态"),    QStringLiteral("设置人"),
                               QStringLiteral("设置时间"), QStringLiteral("提前结束")};

QString personText(const QString &number, const QString &name)
{
    // Without a name the number stands alone, with no trailing blank: "1001" stays "1001", and
    // with a name it reads "1001 Name".
    return name.isEmpty() ? number : QStringLiteral("%1 %2").arg(number, name);
}

QStringList cellsOf(const Substitution &substitution)
{
    // The time of ending decides: while it is empty the last cell stays blank, whatever endedBy
    // holds.
    const QString ended = substitution.endedAt.isEmpty()
                              ? QString()
                              : QStringLiteral("%1 %2").arg(substitution.endedBy, substitution.endedAt);
    return {personText(substitution.absent, substitution.absentName),
            personText(substitution.substitute, substitution.substituteName),
            substitution.from.toString(Qt::ISODate),
            substitution.to.toString(Qt::ISODate),
            substitution.state,
            substitution.setBy,
            substitution.setAt,
            ended};
}

bool isAdministratorLogin() { return LoginKind == u"1"; }

} // namespace

SubstitutesSettingsDialog::SubstitutesSettingsDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::dlsz>())
{
    ui->setupUi(this);
    ui->substitutionsTable->setColumnCount(int(columnTitles.size()));
    ui->substitutionsTable->setHorizontalHeaderLabels(columnTitles);
    // An employee names substitutes for himself only.
    ui->absentEdit->setReadOnly(!isAdministratorLogin());

    connect(ui->setButton, &QPushButton::clicked, this,
            guarded(this, &SubstitutesSettingsDialog::storeSubstitution));
    connect(ui->endButton, &QPushButton::clicked, this,
            guarded(this, &SubstitutesSettingsDialog::endChosenSubstitution));
    connect(ui->substitutionsTable, &QTableWidget::itemSelectionChanged, this,
            guarded(this, &SubstitutesSettingsDialog::showChosenState));
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::close);
    // The reading is tied to showing, not to construction, so a dialog that is opened again tests
    // the table and reads the list anew.
    onEachShowing(*this, [this] { readSubstitutionsAtShowing(); });
}

SubstitutesSettingsDialog::~SubstitutesSettingsDialog() = default;

void SubstitutesSettingsDialog::readSubstitutionsAtShowing()
{
    Connection &connection = dataModule().connection();
    m_available = hasSubstitutesTable(connection);
    // The end button is left out of this list because it also depends on the current row;
    // showChosenState decides it.
    for (QWidget *input : std::initializer_list<QWidget *>{ui->absentEdit, ui->substituteEdit, ui->fromDate,
                                                           ui->toDate, ui->setButton})
        input->setEnabled(m_available);
    if (!m_available) {
        // The return below skips readSubstitutions and with it showChosenState, so the end button
        // has to be disabled here.
        ui->endButton->setEnabled(false);
        ui->summaryLabel->setText(QStringLiteral("数据库中还没有代理设置。"));
        tellDatabaseNeedsUpgrade(QStringLiteral("数据库中还没有代理设置，无法指定代理人。"));
        return;
    }
    // Both dates start at the day the database connection reports, and go back to it at each
    // showing.
    const QDate today = serverToday(connection);
    ui->fromDate->setDate(today);
    ui->toDate->setDate(today);
    // An employee's box is read-only, so this is where it gets its number. For an administrator
    // the box keeps what was typed before.
    if (!isAdministratorLogin())
        ui->absentEdit->setText(LoginEmployeeNumber);
    readSubstitutions();
}

void SubstitutesSettingsDialog::readSubstitutions()
{
    m_substitutions = substitutionsFor(dataModule().connection(), loggedInActor());
    QTableWidget &table = *ui->substitutionsTable;
    table.clearContents();
    table.setRowCount(int(m_substitutions.size()));
    for (int row = 0; row < table.rowCount(); ++row) {
        const QStringList cells = cellsOf(m_substitutions.at(row));
        // The table takes ownership of each item, and clearContents above has already deleted
        // those of the previous reading.
        for (int column = 0; column < cells.size(); ++column)
            table.setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    table.resizeColumnsToContents();
    ui->summaryLabel->setText(m_substitutions.isEmpty()
                                  ? QStringLiteral("还没有代理设置。")
                                  : QStringLiteral("共 %1 条代理设置。").arg(m_substitutions.size()));
    // Refilling the rows need not change the selection, so the button is brought up to date here
    // without waiting for the signal.
    showChosenState();
}

void SubstitutesSettingsDialog::storeSubstitution()
{
    const SubstitutionRequest request{ui->absentEdit->text(), ui->substituteEdit->text(), ui->fromDate->date(),
                                      ui->toDate->date()};
    const std::optional<QString> refusal = setSubstitution(dataModule().connection(), request, loggedInActor());
    // A refusal leaves the boxes as they are, so the user can correct the entry and store it
    // again.
    if (refusal) {
        toolkit().notice(*refusal, caption, BoxIcon::Warning);
        return;
    }
    readSubstitutions();
    toolkit().plainNotice(QStringLiteral("代理设置已保存。"));
}

void SubstitutesSettingsDialog::endChosenSubstitution()
{
    const int row = ui->substitutionsTable->currentRow();
    // The current row is -1 when no cell is current; the test also keeps at() below within the
    // list.
    if (row < 0 || row >= m_substitutions.size())
        return;
    const Substitution &chosen = m_substitutions.at(row);
    if (!toolkit().confirm(QStringLiteral("确定从现在起结束 %1 对 %2 的代理吗？")
                               .arg(personText(chosen.substitute, chosen.substituteName),
                                    personText(chosen.absent, chosen.absentName)),
                           caption))
        return;
    // The key is used before the list is read again: `chosen` refers into m_substitutions, which
    // readSubstitutions replaces, so it must not be touched afterwards.
    const std::optional<QString> refusal =
        endSubstitutionEarly(dataModule().connection(), chosen.key, loggedInActor());
    // The list is read again even after a refusal, so that the rows behind the notice show the
    // present state.
    readSubstitutions();
    if (refusal)
        toolkit().notice(*refusal, caption, BoxIcon::Warning);
}

void SubstitutesSettingsDialog::showChosenState()
{
    const int row = ui->substitutionsTable->currentRow();
    // The range test must come before at(). m_available counts too, since rows of an earlier
    // showing can still be in the table when the substitutes table is no longer found. Only a
    // running or a not yet started substitution can be ended.
    const bool endable =
        m_available && row >= 0 && row < m_substitutions.size()
        && (m_substitutions.at(row).state == u"进行中" || m_substitutions.at(row).state == u"未开始");
    ui->endButton->setEnabled(endable);
}
