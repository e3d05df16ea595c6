// The setting [ui] extended_menus of SysConfig.ini: the hidden personnel and
// payroll entries for administrators.

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "core/login_context.h"
#include "core/sys_config.h"
#include "support/test_database.h"

namespace {

// SysConfig.ini with the given text, read instead of the one beside the
// program while the object lives.
struct ConfigFile {
    // The text is fully on disk before setConfigFilePath announces it, so a reader never meets a
    // half-written file.
    explicit ConfigFile(const QByteArray &text)
    {
        const QString path = dir.filePath(QStringLiteral("SysConfig.ini"));
        QFile file(path);
        // write returns the number of bytes written or -1, so a short write counts as a failure
        // too. qFatal ends the whole test program, because no row means anything without its
        // settings.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(path));
        // QFile buffers what is written; closing flushes it before anyone opens the path.
        file.close();
        setConfigFilePath(path);
    }
    // A destructor's body runs before its members are destroyed, so the path is changed while the
    // folder still exists.
    ~ConfigFile() { setConfigFilePath(QString()); }

    // Deletes the folder and the file in it when destroyed, so it has to live as long as the path
    // is in use.
    QTemporaryDir dir;
};

// The entries a user can choose: visible ones under visible menus.
void collectChoosable(const QList<QAction *> &actions, QStringList &choosable)
{
    // Walks depth first in menu order and keeps repeated texts, so the result can be compared
    // entry by entry with the lists below.
    for (QAction *action : actions) {
        // A hidden menu is skipped before its own actions are looked at, so visible entries
        // beneath it do not count.
        if (!action->isVisible() || action->isSeparator())
            continue;
        if (action->menu())
            collectChoosable(action->menu()->actions(), choosable);
        else
            choosable.append(action->text());
    }
}

const QStringList standardAdministratorEntries{
    QStringLiteral("职务维护"),         QStringLiteral("用户管理"),   QStringLiteral("设置记录"),
    QStringLiteral("邮件队列"),         QStringLiteral("退出系统"),   QStringLiteral("员工基本信息输入"),
    QStringLiteral("员工基本信息维护"), QStringLiteral("工作流设置"), QStringLiteral("工作流提交添加"),
    QStringLiteral("工作流处理"),       QStringLiteral("工作流查看"), QStringLiteral("审批记录"),
    QStringLiteral("待我处理"),         QStringLiteral("代理设置"),   QStringLiteral("退出")};

// Four entries, from 员工基本信息输入 to 条件查询, stand here twice in a row because the walk adds a text for
// each action it meets. The repeats are expected.
const QStringList extendedAdministratorEntries{
    QStringLiteral("部门参数维护"),     QStringLiteral("职务维护"),         QStringLiteral("职称维护"),
    QStringLiteral("工资账目维护"),     QStringLiteral("用户管理"),         QStringLiteral("设置记录"),
    QStringLiteral("邮件队列"),         QStringLiteral("退出系统"),         QStringLiteral("员工基本信息输入"),
    QStringLiteral("员工基本信息维护"), QStringLiteral("基本信息查看"),     QStringLiteral("条件查询"),
    QStringLiteral("员工基本信息输入"), QStringLiteral("员工基本信息维护"), QStringLiteral("基本信息查看"),
    QStringLiteral("条件查询"),         QStringLiteral("工作流设置"),       QStringLiteral("工作流提交添加"),
    QStringLiteral("工作流处理"),       QStringLiteral("工作流查看"),       QStringLiteral("审批记录"),
    QStringLiteral("待我处理"),         QStringLiteral("代理设置"),         QStringLiteral("人事曲线分析"),
    QStringLiteral("员工工资报表"),     QStringLiteral("员工纳税报表"),     QStringLiteral("退出")};

// The same as the end of the standard administrator list, from 工作流提交添加 on.
const QStringList employeeEntries{QStringLiteral("工作流提交添加"),
                                  QStringLiteral("工作流处理"),
                                  QStringLiteral("工作流查看"),
                                  QStringLiteral("审批记录"),
                                  QStringLiteral("待我处理"),
                                  QStringLiteral("代理设置"),
                                  QStringLiteral("退出")};

} // namespace

class TestExtendedMenus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hiddenEntriesFollowTheSetting_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("loginKind");
        QTest::addColumn<QStringList>("choosable");
        const QByteArray sql("[sql]\nengine=sqlite\nserver=quorix.db\n");
        QTest::newRow("no ui section") << sql << "1" << standardAdministratorEntries;
        QTest::newRow("switched off") << sql + "[ui]\nextended_menus=0\n"
                                      << "1" << standardAdministratorEntries;
        // Only a 1 switches the entries on; another word leaves the standard list.
        QTest::newRow("not a 1") << sql + "[ui]\nextended_menus=yes\n"
                                 << "1" << standardAdministratorEntries;
        QTest::newRow("on for an administrator") << sql + "[ui]\nextended_menus = 1\n"
                                                 << "1" << extendedAdministratorEntries;
        // The same setting as for the administrator, so only the kind of login makes the
        // difference.
        QTest::newRow("never for an employee") << sql + "[ui]\nextended_menus=1\n"
                                               << "0" << employeeEntries;
    }
    void hiddenEntriesFollowTheSetting()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, loginKind);
        QFETCH(QStringList, choosable);
        // Declared first and so destroyed last: the settings outlast the database, the module and
        // the window.
        ConfigFile file(config);
        TestDatabase db{TestEngine::Sqlite};
        TestDataModule module{db};
        // Set before the window is built, since the menus are read right after it is shown.
        LoginKind = loginKind;
        MainWindow window{nullptr};
        window.show();
        QStringList entries;
        collectChoosable(window.menuBar()->actions(), entries);
        QCOMPARE(entries, choosable);
    }
};

QTEST_MAIN(TestExtendedMenus)
#include "test_extended_menus.moc"
