#include "core/data_module.h"

#include <exception>

#include "core/dataset.h"
#include "core/sys_config.h"
#include "core/toolkit.h"

Tdata *data = nullptr;

Tdata::Tdata(QObject *parent)
    : QObject(parent), con1(QStringLiteral("con1")), freequery(new DataSet(con1))
{
    data = this;
}

Tdata::~Tdata()
{
    // The scratch query works on con1 and goes before it.
    delete freequery;
    if (data == this)
        data = nullptr;
}

bool Tdata::DataModuleCreate()
{
    // Both messages stand for every cause: the driver's own text is not shown.
    con1.close();
    con1.setSettings(ReadConnectionSettings());
    try {
        con1.open();
    } catch (const std::exception &) {
        toolkit().plainNotice(QStringLiteral("数据库连接失败，请重新安装数据库后再进入本系统！"));
        toolkit().terminate();
        return false;
    }
    Q_EMIT firstAttemptSucceeded();

    con1.close();
    con1.setSettings(ReadConnectionSettings());
    try {
        con1.open();
    } catch (const std::exception &) {
        toolkit().notice(QStringLiteral("连接数据库出现意外，请确认后重试！"), QStringLiteral("错误"),
                         BoxIcon::Error);
    }
    return true;
}
