#include "params/parameter_list.h"

#include <QComboBox>
#include <QDateTime>
#include <QFocusEvent>
#include <QLabel>
#include <QMdiSubWindow>

#include "widgets/screen_openers.h"
#include "core/data_module.h"
#include "core/errors.h"
#include "widgets/key_press.h"
#include "core/login_context.h"
#include "core/toolkit.h"
#include "ui_parameter_list.h"


namespace {

const QString boxCaption = QStringLiteral("系统提示");

// Two windows (or workstations) adding salary accounts at the same moment can
// draw the same next id; the loser draws again, this many times at most.
constexpr int idAttempts = 10;

const QSize listWindowSize{353, 344};
const QSize salaryWindowSize{361, 420};

ParameterListKind makeKind(ParameterListType type, const QString &windowName,
                           const QString &what, const QString &entryWord,
                           QList<GridColumn> columns)
{
    return {type,
            windowName,
            what + QStringLiteral("维护"),
            QStringLiteral("已设置的") + what,
            QStringLiteral("请输入新") + entryWord,
            std::move(columns)};
}

} // namespace

const ParameterListKind &parameterListKind(ParameterListType type)
{
    static const ParameterListKind positions = makeKind(
        ParameterListType::Positions, QStringLiteral("Frm_zwxg"), QStringLiteral("职务"), QStringLiteral("职务"),
        {GridColumn{QStringLiteral("mc"), QStringLiteral("职务名称"), 150}});
    static const ParameterListKind departments = makeKind(
        ParameterListType::Departments, QStringLiteral("Frm_bmxg"), QStringLiteral("部门"), QStringLiteral("部门"),
        {GridColumn{QStringLiteral("Mc"), QStringLiteral("部门名称"), 150}});
    static const ParameterListKind titles = makeKind(
        ParameterListType::Titles, QStringLiteral("Frm_zcxg"), QStringLiteral("职称"), QStringLiteral("职称"),
        {GridColumn{QStringLiteral("mc"), QStringLiteral("职称名称"), 150}});
    static const ParameterListKind salaryAccounts = makeKind(
        ParameterListType::SalaryAccounts, QStringLiteral("Frm_gzzmwh"), QStringLiteral("工资账目"), QStringLiteral("账目"),
        {GridColumn{QStringLiteral("mc"), QStringLiteral("账目名称"), 105},
         GridColumn{.field = QStringLiteral("rela"), .title = QStringLiteral("费用关系"),
                    .titleAlignment = Qt::AlignLeft | Qt::AlignVCenter}});
    switch (type) {
    case ParameterListType::Positions:
        return positions;
    case ParameterListType::Departments:
        return departments;
    case ParameterListType::Titles:
        return titles;
    case ParameterListType::SalaryAccounts:
        break;
    }
    return salaryAccounts;
}

ParameterList::ParameterList(ParameterListType type, QWidget *parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::ParameterList>()),
      m_kind(parameterListKind(type)),
      Query1(dataModule().connection(), this),
      Query2(dataModule().connection(), this)
{
    ui->setupUi(this);
    setObjectName(m_kind.windowName);
    setWindowTitle(m_kind.caption);
    ui->Label2->setText(m_kind.heading);
    ui->DBGrid1->setAccessibleName(m_kind.heading);
    ui->Label1->setText(m_kind.prompt);

    Query1.setSql(parameterListStatement(m_kind.type));
    // Editing in the grid goes straight to the entry's row.
    Query1.setUpdateTarget(QStringLiteral("jbcsb"), QStringLiteral("id"));
    ui->DBGrid1->setColumns(m_kind.columns);
    ui->DBGrid1->setDataSet(&Query1);
    ui->DBGrid1->setReadOnly(false);

    if (m_kind.isSalaryAccounts()) {
        addCostRelationRow();
        resize(salaryWindowSize);
    } else {
        setFixedSize(listWindowSize);
    }

    connect(ui->Button1, &QPushButton::clicked, this, guarded(this, &ParameterList::Button1Click));
    connect(ui->Button2, &QPushButton::clicked, this, guarded(this, &ParameterList::Button2Click));
    connect(ui->Button3, &QPushButton::clicked, this, guarded(this, &ParameterList::Button3Click));
    connect(ui->Button4, &QPushButton::clicked, this, guarded(this, &ParameterList::Button4Click));
    onKeyPress(ui->Edit1, [this](QChar &key) { Edit1KeyPress(key); });
    ui->Edit1->installEventFilter(this);
}

ParameterList::~ParameterList() = default;

void ParameterList::addCostRelationRow()
{
    Label3 = new QLabel(QStringLiteral("费用关系"), ui->entryFrame);
    Label3->setObjectName(QStringLiteral("Label3"));
    combobox1 = new QComboBox(ui->entryFrame);
    combobox1->setObjectName(QStringLiteral("combobox1"));
    combobox1->setEditable(true);
    // A typed relation is stored as typed, not added to the offered values.
    combobox1->setInsertPolicy(QComboBox::NoInsert);
    combobox1->addItems({QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("0")});
    combobox1->setCurrentText(QStringLiteral("1"));
    combobox1->setEnabled(false);
    Label3->setBuddy(combobox1);
    ui->entryLayout->addWidget(Label3, 1, 0);
    ui->entryLayout->addWidget(combobox1, 1, 1);
    setTabOrder(ui->Edit1, combobox1);
}

void ParameterList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    if (auto *child = qobject_cast<QMdiSubWindow *>(parentWidget()))
        child->resize(salaryWindowSize);
    else if (isWindow())
        centreOnMainWindow(*this);
}

bool ParameterList::eventFilter(QObject *watched, QEvent *event)
{
    // Only a move to another control counts as leaving the box, not another
    // window (a message box) taking the focus for a moment.
    if (watched == ui->Edit1 && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            toolkit().guard([this] { Edit1Exit(); });
    }
    return QWidget::eventFilter(watched, event);
}

void ParameterList::reopenList()
{
    Query1.close();
    Query1.open();
}

void ParameterList::Button1Click()
{
    ui->Edit1->setEnabled(true);
    ui->Edit1->clear();
    ui->Edit1->setFocus();
    ui->Button1->setEnabled(false);
    ui->Button3->setEnabled(true);
    if (combobox1)
        combobox1->setEnabled(true);
}

void ParameterList::Button2Click()
{
    if (!toolkit().confirm(QStringLiteral("删除参数将导致数据的不一致，确认要删除吗？"), boxCaption,
                           BoxIcon::Information))
        return;
    // An empty list has no id: the statement then matches no row.
    Query2.setSql({QStringLiteral("Delete From jbcsb Where Id =:ID1 And lx =:lx1")});
    Query2.bind(QStringLiteral("ID1"), Query1.value(QStringLiteral("id")));
    Query2.bind(QStringLiteral("lx1"), m_kind.listType());
    Query2.execute();
    reopenList();
}

void ParameterList::Button3Click()
{
    if (!toolkit().confirm(QStringLiteral("您确认要提交吗？"), boxCaption, BoxIcon::Information))
        return;
    const QString name = ui->Edit1->text().trimmed();
    if (name.isEmpty()) {
        toolkit().notice(QStringLiteral("您不能插入一条空的记录"), boxCaption, BoxIcon::Information);
        return;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (m_kind.isSalaryAccounts())
        insertSalaryAccount(name, stamp);
    else
        insertEntry(name, stamp);
    reopenList();

    if (toolkit().confirm(QStringLiteral("您继续要新增吗？"), boxCaption, BoxIcon::Information)) {
        ui->Edit1->clear();
        ui->Edit1->setFocus();
    } else {
        endAddMode();
    }
}

void ParameterList::Button4Click() { closeScreenWindow(*this); }

void ParameterList::Edit1KeyPress(QChar &key)
{
    if (key == QChar(13) && !ui->Edit1->text().isEmpty())
        Button3Click();
}

void ParameterList::Edit1Exit()
{
    if (ui->Edit1->text().trimmed().isEmpty())
        ui->Edit1->clear();
}

void ParameterList::endAddMode()
{
    // The typed text stays in the disabled box; the cost relation box stays
    // usable until the window closes.
    ui->Button1->setEnabled(true);
    ui->Button3->setEnabled(false);
    ui->Edit1->setEnabled(false);
}

void ParameterList::insertEntry(const QString &name, const QString &stamp)
{
    // The database numbers the entry.
    Query2.setSql({QStringLiteral("insert into jbcsb (mc, lx, czy, czsj)"),
                   QStringLiteral("values (:mc, :lx, :czy, :czsj)")});
    Query2.bind(QStringLiteral("mc"), name);
    Query2.bind(QStringLiteral("lx"), m_kind.listType());
    Query2.bind(QStringLiteral("czy"), LoginName);
    Query2.bind(QStringLiteral("czsj"), stamp);
    Query2.execute();
}

void ParameterList::insertSalaryAccount(const QString &name, const QString &stamp)
{
    // Salary accounts carry an id of their own: one more than the highest of
    // every list. Another workstation can take that id between the query and
    // the insert; the key then refuses our row and we draw the next one.
    for (int attempt = 1;; ++attempt) {
        const QString id = nextSalaryAccountId();
        Query2.setSql({QStringLiteral("insert into jbcsb (id, mc, lx, czy, czsj, rela)"),
                       QStringLiteral("values (:id, :mc, :lx, :czy, :czsj, :rela)")});
        Query2.bind(QStringLiteral("id"), id.toLongLong());
        Query2.bind(QStringLiteral("mc"), name);
        Query2.bind(QStringLiteral("lx"), m_kind.listType());
        Query2.bind(QStringLiteral("czy"), LoginName);
        Query2.bind(QStringLiteral("czsj"), stamp);
        Query2.bind(QStringLiteral("rela"), combobox1->currentText());
        try {
            Query2.execute();
            return;
        } catch (const DatabaseError &) {
            if (attempt == idAttempts || !idTaken(id))
                throw;
        }
    }
}

QString ParameterList::nextSalaryAccountId()
{
    Query2.close();
    Query2.setSql({QStringLiteral("select max(id)+1 as maxid from jbcsb where 1=1")});
    Query2.open();
    const QString id = Query2.text(QStringLiteral("maxid")).trimmed();
    Query2.close();
    // An empty table has no maximum.
    return id.isEmpty() ? QStringLiteral("0") : id;
}

bool ParameterList::idTaken(const QString &id)
{
    Query2.close();
    Query2.setSql({QStringLiteral("select id from jbcsb where id=:id")});
    Query2.bind(QStringLiteral("id"), id.toLongLong());
    Query2.open();
    const bool taken = !Query2.isEmpty();
    Query2.close();
    return taken;
}
