#include "core/background_read.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/cell_store.h"
#include "core/engine_reads.h"
#include "core/errors.h"

namespace {

// The first chunk is small so that a list shows at once; later ones are
// handed over by time, so the receiving thread takes a few a second.
constexpr int kFirstChunkRows = 500;
constexpr int kMaxChunkRows = 50000;
constexpr qint64 kChunkMilliseconds = 40;

} // namespace

struct BackgroundRead::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;          // the columns are known
    QStringList fields;
    std::deque<CellStore> chunks;
    bool chunkHandedOver = false;  // the first chunk is there
    bool ended = false;
    QString failure;
    bool notifyPending = false;
    std::function<void()> interrupt;
    std::atomic<bool> stopped{false};
    // Set and read on the application's thread only, where the owner lives
    // and where the notice of new rows runs.
    BackgroundRead *owner = nullptr;

    void stop()
    {
        stopped = true;
        const std::lock_guard lock(mutex);
        if (interrupt)
            interrupt();
    }
};

namespace {

// Every read the process started, so the end of the program can stop and
// wait for them.
class ReadPool {
public:
    static ReadPool &instance()
    {
        static ReadPool *pool = [] {
            auto *created = new ReadPool;
            qAddPostRoutine([] { ReadPool::instance().stopAndWait(); });
            return created;
        }();
        return *pool;
    }

    void start(std::function<void()> work) { m_threads.start(std::move(work)); }
    void waitForDone() { m_threads.waitForDone(); }

    void add(const std::shared_ptr<BackgroundRead::State> &state);
    void stopAndWait();

private:
    ReadPool() { m_threads.setMaxThreadCount(64); }

    QThreadPool m_threads;
    std::mutex m_mutex;
    std::vector<std::weak_ptr<BackgroundRead::State>> m_reads;
};

} // namespace

void ReadPool::add(const std::shared_ptr<BackgroundRead::State> &state)
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_reads, [](const auto &read) { return read.expired(); });
    m_reads.push_back(state);
}

void ReadPool::stopAndWait()
{
    {
        const std::lock_guard lock(m_mutex);
        for (const auto &read : m_reads) {
            if (const auto state = read.lock())
                state->stop();
        }
        m_reads.clear();
    }
    m_threads.waitForDone();
}

namespace {

// Gathers rows into chunks and hands each over to the owner.
class ChunkSink final : public RowSink {
public:
    explicit ChunkSink(std::shared_ptr<BackgroundRead::State> state) : m_state(std::move(state)) {}

    void start(const QStringList &fields) override
    {
        m_chunk.reset(int(fields.size()));
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->fields = fields;
            m_state->started = true;
        }
        m_sinceHandOver.start();
    }

    CellStore &rows() override { return m_chunk; }

    bool rowDone() override
    {
        ++m_rows;
        const bool first = !m_handedOver;
        if ((first && m_rows >= kFirstChunkRows) || m_rows >= kMaxChunkRows
            || (!first && m_sinceHandOver.hasExpired(kChunkMilliseconds)))
            handOver();
        return !m_state->stopped;
    }

    void setInterrupt(std::function<void()> interrupt) override
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->interrupt = std::move(interrupt);
    }

    // The last rows together with the end, so that a short result is
    // complete at once; and why the read ended when it failed.
    void end(const QString &failure) { handOver(true, failure); }

private:
    void handOver(bool last = false, const QString &failure = {})
    {
        m_chunk.squeeze();
        CellStore next;
        next.reset(m_chunk.columnCount());
        {
            const std::lock_guard lock(m_state->mutex);
            if (m_rows > 0) {
                m_state->chunks.push_back(std::move(m_chunk));
                m_state->chunkHandedOver = true;
            }
            if (last) {
                m_state->ended = true;
                m_state->failure = failure;
                m_state->interrupt = {};
            }
            notify();
        }
        m_chunk = std::move(next);
        m_rows = 0;
        m_handedOver = true;
        m_sinceHandOver.start();
    }

    // Under the state's lock. One notice at a time: the owner takes all
    // that waits when it comes.
    void notify()
    {
        m_state->changed.notify_all();
        if (m_state->notifyPending || m_state->stopped)
            return;
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return;
        m_state->notifyPending = true;
        std::weak_ptr<BackgroundRead::State> weak = m_state;
        QMetaObject::invokeMethod(application, [weak] {
            if (const auto state = weak.lock(); state && state->owner)
                Q_EMIT state->owner->arrived();
        }, Qt::QueuedConnection);
    }

    std::shared_ptr<BackgroundRead::State> m_state;
    CellStore m_chunk;
    int m_rows = 0;
    bool m_handedOver = false;
    QElapsedTimer m_sinceHandOver;
};

void read(const std::shared_ptr<BackgroundRead::State> &state, const ConnectionSettings &settings,
          const BoundStatement &statement)
{
    ChunkSink sink(state);
    QString failure;
    try {
        Connection connection(QStringLiteral("background read"));
        connection.setSettings(settings);
        if (!state->stopped) {
            connection.open();
            QSqlDatabase database = connection.database();
            readRows(database, settings.engine, statement, sink);
        }
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    sink.end(failure);
}

} // namespace

BackgroundRead::BackgroundRead(const ConnectionSettings &settings, BoundStatement statement,
                               QObject *parent)
    : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->owner = this;
    ReadPool::instance().add(m_state);
    ReadPool::instance().start([state = m_state, settings, statement = std::move(statement)] {
        read(state, settings, statement);
    });
}

BackgroundRead::~BackgroundRead()
{
    m_state->owner = nullptr;
    m_state->stop();
}

QStringList BackgroundRead::waitForStart()
{
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [this] { return m_state->chunkHandedOver || m_state->ended; });
    if (!m_state->started)
        throw DatabaseError(m_state->failure);
    return m_state->fields;
}

BackgroundRead::Taken BackgroundRead::take(CellStore &rows)
{
    std::deque<CellStore> chunks;
    Taken taken;
    {
        const std::lock_guard lock(m_state->mutex);
        chunks.swap(m_state->chunks);
        m_state->notifyPending = false;
        taken.ended = m_state->ended;
        taken.failure = std::exchange(m_state->failure, QString());
    }
    for (CellStore &chunk : chunks) {
        taken.rows += chunk.rowCount();
        rows.appendRows(std::move(chunk));
    }
    return taken;
}

void BackgroundRead::waitForMore()
{
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [this] { return !m_state->chunks.empty() || m_state->ended; });
}

void BackgroundRead::waitForAll() { ReadPool::instance().waitForDone(); }
