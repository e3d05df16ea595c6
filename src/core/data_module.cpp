#include "core/data_module.h"

#include <exception>

#include "core/dataset.h"
#include "core/sys_config.h"
#include "core/toolkit.h"

namespace {
DataModule *currentModule = nullptr;
}

DataModule &dataModule()
{
    if (!currentModule)
        qFatal("no data module exists");
    return *currentModule;
}

DataModule::DataModule(QObject *parent)
    : QObject(parent), m_connection(QStringLiteral("shared")),
      m_scratchQuery(std::make_unique<DataSet>(m_connection))
{
    currentModule = this;
}

DataModule::~DataModule()
{
    m_scratchQuery.reset();
    if (currentModule == this)
        currentModule = nullptr;
}

bool DataModule::connectAtStart()
{
    // Both messages stand for every cause: the driver's own text is not shown.
    m_connection.close();
    m_connection.setSettings(ReadConnectionSettings());
    try {
        m_connection.open();
    } catch (const std::exception &) {
        toolkit().plainNotice(QStringLiteral("数据库连接失败，请重新安装数据库后再进入本系统！"));
        toolkit().terminate();
        return false;
    }
    Q_EMIT firstAttemptSucceeded();

    m_connection.close();
    m_connection.setSettings(ReadConnectionSettings());
    try {
        m_connection.open();
    } catch (const std::exception &) {
        toolkit().notice(QStringLiteral("连接数据库出现意外，请确认后重试！"), QStringLiteral("错误"),
                         BoxIcon::Error);
    }
    return true;
}
