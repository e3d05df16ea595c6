/*
 * Each constructor registers its module in a process-wide or a thread-local pointer, dataModule()
 * looks at the thread's first, and the destructor withdraws whichever names it.
 */
#include "core/data_module.h"

#include <exception>

#include "core/dataset.h"
#include "core/sys_config.h"

namespace {
DataModule *currentModule = nullptr;
thread_local DataModule *threadModule = nullptr;
} // namespace

DataModule &dataModule()
{
    if (threadModule)
        return *threadModule;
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

DataModule::DataModule(const QString &connectionName, ForThisThread)
    : m_connection(connectionName), m_scratchQuery(std::make_unique<DataSet>(m_connection))
{
    threadModule = this;
}

DataModule::~DataModule()
{
    // The query is destroyed while its connection and the pointers below still stand.
    m_scratchQuery.reset();
    if (currentModule == this)
        currentModule = nullptr;
    if (threadModule == this)
        threadModule = nullptr;
}

DataModule::StartOutcome DataModule::connectAtStart()
{
    m_connection.close();
    // The settings are read outside the try block, so an exception from reading them reaches the
    // caller instead of becoming an outcome.
    m_connection.setSettings(ReadConnectionSettings());
    try {
        m_connection.open();
    } catch (const std::exception &) {
        return StartOutcome::FirstAttemptFailed;
    }
    Q_EMIT firstAttemptSucceeded();

    m_connection.close();
    m_connection.setSettings(ReadConnectionSettings());
    try {
        m_connection.open();
    } catch (const std::exception &) {
        // The second settings stay in the connection, so a later ensureOpen() tries again with
        // them.
        return StartOutcome::SecondAttemptFailed;
    }
    return StartOutcome::Connected;
}
