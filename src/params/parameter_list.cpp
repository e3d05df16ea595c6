/*
 * Runs the maintenance window for four lists that share the table jbcsb, where lx tells the lists
 * apart. The ParameterListKind chosen in the constructor supplies texts and columns and decides
 * the special cases: positions have their changes recorded, salary accounts have a cost relation
 * and draw their own ids. The data set entries feeds the grid, and scratch runs the other
 * statements one after another. The constructor only prepares the query, so reopenList has to be
 * called before rows appear, and it is called again after a deletion or an addition.
 */
#include "params/parameter_list.h"

#include <QComboBox>
#include <QDateTime>
#include <QFocusEvent>
#include <QLabel>
#include <QMdiSubWindow>

#include "core/data_module.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/settings_trail.h"
#include "core/toolkit.h"
#include "ui_parameter_list.h"
#include "widgets/key_press.h"
#include "widgets/screen_openers.h"
#include "widgets/show_handlers.h"

namespace {

const QString boxCaption = QStringLiteral("系统提示");

// Two windows (or workstations) adding salary accounts at the same moment can
// draw the same next id; the loser draws again, this many times at most.
constexpr int idAttempts = 10;

const QSize listWindowSize{353, 344};
const QSize salaryWindowSize{361, 420};

// Builds the texts from two words: 职务 as `what` gives the caption 职务维护 and the heading 已设置的职务. The
// entry word is separate because the salary accounts are headed 工资账目 but prompt for an 账目.
ParameterListKind makeKind(ParameterListType type, const QString &windowName, const QString &what,
                           const QString &entryWord, QList<GridColumn> columns)
{
    return {type,
            windowName,
            what + QStringLiteral("维护"),
            QStringLiteral("已设置的") + what,
            QStringLiteral("请输入新") + entryWord,
            std::move(columns)};
}

} // namespace

// The kinds are static, so the returned reference stays valid after the call. The first call
// builds all four, whichever type it asks for.
const ParameterListKind &parameterListKind(ParameterListType type)
{
    static const ParameterListKind positions =
        makeKind(ParameterListType::Positions, QStringLiteral("Frm_zwxg"), QStringLiteral("职务"),
                 QStringLiteral("职务"), {GridColumn{QStringLiteral("mc"), QStringLiteral("职务名称"), 150}});
    static const ParameterListKind departments =
        makeKind(ParameterListType::Departments, QStringLiteral("Frm_bmxg"), QStringLiteral("部门"),
                 QStringLiteral("部门"), {GridColumn{QStringLiteral("Mc"), QStringLiteral("部门名称"), 150}});
    static const ParameterListKind titles =
        makeKind(ParameterListType::Titles, QStringLiteral("Frm_zcxg"), QStringLiteral("职称"),
                 QStringLiteral("职称"), {GridColumn{QStringLiteral("mc"), QStringLiteral("职称名称"), 150}});
    static const ParameterListKind salaryAccounts =
        makeKind(ParameterListType::SalaryAccounts, QStringLiteral("Frm_gzzmwh"), QStringLiteral("工资账目"),
                 QStringLiteral("账目"),
                 {GridColumn{QStringLiteral("mc"), QStringLiteral("账目名称"), 105},
                  GridColumn{.field = QStringLiteral("rela"),
                             .title = QStringLiteral("费用关系"),
                             .titleAlignment = Qt::AlignLeft | Qt::AlignVCenter}});
    // SalaryAccounts leaves the switch for the return below it, which gives the function a result
    // on every path.
    switch (type) {
    case ParameterListType::Positions: return positions;
    case ParameterListType::Departments: return departments;
    case ParameterListType::Titles: return titles;
    case ParameterListType::SalaryAccounts: break;
    }
    return salaryAccounts;
}

ParameterList::ParameterList(ParameterListType type, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ParameterList>()), m_kind(parameterListKind(type)),
      entries(dataModule().connection(), this), scratch(dataModule().connection(), this)
{
    ui->setupUi(this);
    setObjectName(m_kind.windowName);
    setWindowTitle(m_kind.caption);
    ui->listHeadingLabel->setText(m_kind.heading);
    ui->listGrid->setAccessibleName(m_kind.heading);
    ui->entryNameLabel->setText(m_kind.prompt);

    entries.setSql(parameterListStatement(m_kind.type));
    // Editing in the grid goes straight to the entry's row.
    entries.setUpdateTarget(QStringLiteral("jbcsb"), QStringLiteral("id"));
    // Edits made in the grid do not pass through submitEntry or deleteCurrentEntry, which report
    // their own changes, so positions need this in addition.
    if (m_kind.isPositions())
        recordPositionEdits(entries);
    ui->listGrid->setColumns(m_kind.columns);
    ui->listGrid->setDataSet(&entries);
    ui->listGrid->setReadOnly(false);

    // Only this kind gets a cost relation box; startAdding tests the pointer before using it.
    if (m_kind.isSalaryAccounts()) {
        addCostRelationRow();
        resize(salaryWindowSize);
    } else {
        setFixedSize(listWindowSize);
    }

    connect(ui->addButton, &QPushButton::clicked, this, guarded(this, &ParameterList::startAdding));
    connect(ui->deleteButton, &QPushButton::clicked, this, guarded(this, &ParameterList::deleteCurrentEntry));
    connect(ui->submitButton, &QPushButton::clicked, this, guarded(this, &ParameterList::submitEntry));
    connect(ui->exitButton, &QPushButton::clicked, this, guarded(this, &ParameterList::exitWindow));
    onKeyPress(ui->entryNameEdit, [this](QChar &key) { entryNameKeyPressed(key); });
    ui->entryNameEdit->installEventFilter(this);
    // Left until the first showing because placeWindow looks for a QMdiSubWindow as parent, and an
    // MDI area can wrap the widget only once it is constructed.
    onFirstShowing(*this, [this] { placeWindow(); });
}

// Defined here because the unique_ptr needs the complete Ui::ParameterList to delete it, and
// ui_parameter_list.h is included in this file.
ParameterList::~ParameterList() = default;

void ParameterList::addCostRelationRow()
{
    costRelationLabel = new QLabel(QStringLiteral("费用关系"), ui->entryFrame);
    costRelationLabel->setObjectName(QStringLiteral("costRelationLabel"));
    costRelationBox = new QComboBox(ui->entryFrame);
    costRelationBox->setObjectName(QStringLiteral("costRelationBox"));
    costRelationBox->setEditable(true);
    // A typed relation is stored as typed, not added to the offered values.
    costRelationBox->setInsertPolicy(QComboBox::NoInsert);
    costRelationBox->addItems({QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("0")});
    costRelationBox->setCurrentText(QStringLiteral("1"));
    // Disabled like the rest of the entry until startAdding enables it.
    costRelationBox->setEnabled(false);
    costRelationLabel->setBuddy(costRelationBox);
    ui->entryLayout->addWidget(costRelationLabel, 1, 0);
    ui->entryLayout->addWidget(costRelationBox, 1, 1);
    setTabOrder(ui->entryNameEdit, costRelationBox);
}

void ParameterList::placeWindow()
{
    // An MDI child is sized through its frame, since resizing the inner widget would not set the
    // frame's size. The salary size fits because wireParameterEntries opens only that list as a
    // child window.
    if (auto *child = qobject_cast<QMdiSubWindow *>(parentWidget()))
        child->resize(salaryWindowSize);
    else if (isWindow())
        centreOnMainWindow(*this);
}

bool ParameterList::eventFilter(QObject *watched, QEvent *event)
{
    // Only a move to another control counts as leaving the box, not another
    // window (a message box) taking the focus for a moment.
    if (watched == ui->entryNameEdit && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            toolkit().guard([this] { clearBlankEntryName(); });
    }
    // The event is passed on in every case, so the edit box still does its own work on losing the
    // focus.
    return QWidget::eventFilter(watched, event);
}

void ParameterList::reopenList()
{
    entries.close();
    entries.open();
}

// Opens the entry controls and blocks the add button, so that a second click cannot wipe a
// half-typed name. endAddMode reverses this when the user wants no further entry.
void ParameterList::startAdding()
{
    ui->entryNameEdit->setEnabled(true);
    ui->entryNameEdit->clear();
    ui->entryNameEdit->setFocus();
    ui->addButton->setEnabled(false);
    ui->submitButton->setEnabled(true);
    if (costRelationBox)
        costRelationBox->setEnabled(true);
}

void ParameterList::deleteCurrentEntry()
{
    if (!toolkit().confirm(QStringLiteral("删除参数将导致数据的不一致，确认要删除吗？"), boxCaption,
                           BoxIcon::Information))
        return;
    // An empty list has no id: the statement then matches no row.
    scratch.setSql({QStringLiteral("Delete From jbcsb Where Id =:ID1 And lx =:lx1")});
    scratch.bind(QStringLiteral("ID1"), entries.value(QStringLiteral("id")));
    scratch.bind(QStringLiteral("lx1"), m_kind.listType());
    // Read before the row goes, because the recorded change needs the name of the deleted
    // position.
    const QString name = entries.isEmpty() ? QString() : entries.text(QStringLiteral("mc"));
    changeAndRecord(dataModule().connection(), [&]() -> std::optional<SettingChange> {
        // No row is affected when the list is empty or another workstation has already deleted the
        // entry. Nothing is then reported as changed, and the list is still read again below.
        if (noRowAffected(scratch.execute()) || !m_kind.isPositions())
            return std::nullopt;
        return SettingChange{
            SettingObject::Position, name, SettingAction::Deletion, {{QStringLiteral("mc"), name}}, {}};
    });
    reopenList();
}

// Asks first, then checks the name, inserts and shows the new list before offering another entry.
// A refusal, an empty name or a failed insert leaves the typed text and the add mode as they are,
// so the user can try again.
void ParameterList::submitEntry()
{
    if (!toolkit().confirm(QStringLiteral("您确认要提交吗？"), boxCaption, BoxIcon::Information))
        return;
    const QString name = ui->entryNameEdit->text().trimmed();
    if (name.isEmpty()) {
        toolkit().notice(QStringLiteral("您不能插入一条空的记录"), boxCaption, BoxIcon::Information);
        return;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (m_kind.isSalaryAccounts()) {
        insertSalaryAccount(name, stamp);
    } else {
        // The insert runs inside the callback, so an exception from it leaves before any change is
        // returned for recording.
        changeAndRecord(dataModule().connection(), [&]() -> std::optional<SettingChange> {
            insertEntry(name, stamp);
            if (!m_kind.isPositions())
                return std::nullopt;
            return SettingChange{
                SettingObject::Position, name, SettingAction::Addition, {}, {{QStringLiteral("mc"), name}}};
        });
    }
    reopenList();

    if (toolkit().confirm(QStringLiteral("您继续要新增吗？"), boxCaption, BoxIcon::Information)) {
        ui->entryNameEdit->clear();
        ui->entryNameEdit->setFocus();
    } else {
        endAddMode();
    }
}

void ParameterList::exitWindow() { closeScreenWindow(*this); }

void ParameterList::entryNameKeyPressed(QChar &key)
{
    // Character 13 is the Enter key. Enter in an empty box does nothing, while a name of blanks
    // only goes on to submitEntry, which trims it and shows its notice.
    if (key == QChar(13) && !ui->entryNameEdit->text().isEmpty())
        submitEntry();
}

void ParameterList::clearBlankEntryName()
{
    // Text with a visible character keeps its surrounding blanks here; submitEntry trims them
    // before storing.
    if (ui->entryNameEdit->text().trimmed().isEmpty())
        ui->entryNameEdit->clear();
}

void ParameterList::endAddMode()
{
    // The typed text stays in the disabled box; the cost relation box stays
    // usable until the window closes.
    ui->addButton->setEnabled(true);
    ui->submitButton->setEnabled(false);
    ui->entryNameEdit->setEnabled(false);
}

// Leaves the column rela out, since only salary accounts have a cost relation. lx puts the row
// into this window's list.
void ParameterList::insertEntry(const QString &name, const QString &stamp)
{
    // The database numbers the entry.
    scratch.setSql({QStringLiteral("insert into jbcsb (mc, lx, czy, czsj)"),
                    QStringLiteral("values (:mc, :lx, :czy, :czsj)")});
    scratch.bind(QStringLiteral("mc"), name);
    scratch.bind(QStringLiteral("lx"), m_kind.listType());
    scratch.bind(QStringLiteral("czy"), LoginName);
    scratch.bind(QStringLiteral("czsj"), stamp);
    scratch.execute();
}

// With 41 as the highest id this tries 42. If another workstation inserts 42 first, the insert
// fails, idTaken finds 42 and the next round draws 43.
void ParameterList::insertSalaryAccount(const QString &name, const QString &stamp)
{
    // Salary accounts carry an id of their own: one more than the highest of
    // every list. Another workstation can take that id between the query and
    // the insert; the key then refuses our row and we draw the next one.
    for (int attempt = 1;; ++attempt) {
        const QString id = nextSalaryAccountId();
        scratch.setSql({QStringLiteral("insert into jbcsb (id, mc, lx, czy, czsj, rela)"),
                        QStringLiteral("values (:id, :mc, :lx, :czy, :czsj, :rela)")});
        scratch.bind(QStringLiteral("id"), id.toLongLong());
        scratch.bind(QStringLiteral("mc"), name);
        scratch.bind(QStringLiteral("lx"), m_kind.listType());
        scratch.bind(QStringLiteral("czy"), LoginName);
        scratch.bind(QStringLiteral("czsj"), stamp);
        scratch.bind(QStringLiteral("rela"), costRelationBox->currentText());
        try {
            scratch.execute();
            return;
        } catch (const DatabaseError &) {
            // An id that is still free means the insert failed for some other reason, which
            // drawing again would not cure. That error, like the one of the tenth attempt, goes on
            // to the caller unchanged.
            if (attempt == idAttempts || !idTaken(id))
                throw;
        }
    }
}

// The maximum is taken without regard to lx, because ids are shared by all lists in the table.
// Drawing an id reserves nothing; only the insert claims it.
QString ParameterList::nextSalaryAccountId()
{
    scratch.close();
    scratch.setSql({QStringLiteral("select max(id)+1 as maxid from jbcsb where 1=1")});
    scratch.open();
    const QString id = scratch.text(QStringLiteral("maxid")).trimmed();
    scratch.close();
    // An empty table has no maximum.
    return id.isEmpty() ? QStringLiteral("0") : id;
}

// Called after a failed insert on the same data set, hence the close before the new statement. It
// closes again so that scratch is free for the next attempt.
bool ParameterList::idTaken(const QString &id)
{
    scratch.close();
    scratch.setSql({QStringLiteral("select id from jbcsb where id=:id")});
    scratch.bind(QStringLiteral("id"), id.toLongLong());
    scratch.open();
    const bool taken = !scratch.isEmpty();
    scratch.close();
    return taken;
}
