#include "core/background_read.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>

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
    bool started = false; // the columns are known
    QStringList fields;
    std::deque<CellStore> chunks;
    bool chunkHandedOver = false; // the first chunk is there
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

// Every read the process started, each on a thread of its own, so that
// the end of the program can stop and wait for them; and the notices of new
// rows, delivered on the application's thread. Plain standard threads and
// locks: a thread sanitizer sees every hand-over between the threads.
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

    void start(const std::shared_ptr<BackgroundRead::State> &state, std::function<void()> work);
    void waitForAll();
    void stopAndWait();

    /// From a reading thread: the state has something for its owner.
    void tellOwner(const std::shared_ptr<BackgroundRead::State> &state);

private:
    struct Running {
        std::thread thread;
        std::weak_ptr<BackgroundRead::State> state;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void deliver();

    std::mutex m_mutex;
    std::vector<Running> m_running;
    std::vector<std::weak_ptr<BackgroundRead::State>> m_notices;
};

} // namespace

void ReadPool::start(const std::shared_ptr<BackgroundRead::State> &state, std::function<void()> work)
{
    std::vector<Running> finished;
    {
        const std::lock_guard lock(m_mutex);
        auto done =
            std::partition(m_running.begin(), m_running.end(), [](const Running &r) { return !*r.finished; });
        std::move(done, m_running.end(), std::back_inserter(finished));
        m_running.erase(done, m_running.end());
        auto flag = std::make_shared<std::atomic<bool>>(false);
        m_running.push_back({std::thread([work = std::move(work), flag] {
                                 work();
                                 *flag = true;
                             }),
                             state, flag});
    }
    for (Running &read : finished)
        read.thread.join();
}

void ReadPool::waitForAll()
{
    std::vector<Running> running;
    {
        const std::lock_guard lock(m_mutex);
        running.swap(m_running);
    }
    for (Running &read : running)
        read.thread.join();
}

void ReadPool::stopAndWait()
{
    // Stopping takes a read's own lock, which a reading thread holds while it
    // comes here to tell its owner: never both at once.
    std::vector<std::shared_ptr<BackgroundRead::State>> states;
    {
        const std::lock_guard lock(m_mutex);
        for (const Running &read : m_running) {
            if (auto state = read.state.lock())
                states.push_back(std::move(state));
        }
    }
    for (const auto &state : states)
        state->stop();
    states.clear();
    waitForAll();
}

void ReadPool::tellOwner(const std::shared_ptr<BackgroundRead::State> &state)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_notices.push_back(state);
    }
    QMetaObject::invokeMethod(
        application, [] { ReadPool::instance().deliver(); }, Qt::QueuedConnection);
}

void ReadPool::deliver()
{
    std::vector<std::weak_ptr<BackgroundRead::State>> notices;
    {
        const std::lock_guard lock(m_mutex);
        notices.swap(m_notices);
    }
    for (const auto &notice : notices) {
        if (const auto state = notice.lock(); state && state->owner)
            Q_EMIT state->owner->arrived();
    }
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
        m_state->notifyPending = true;
        ReadPool::instance().tellOwner(m_state);
    }

    std::shared_ptr<BackgroundRead::State> m_state;
    CellStore m_chunk;
    int m_rows = 0;
    bool m_handedOver = false;
    QElapsedTimer m_sinceHandOver;
};

void read(const std::shared_ptr<BackgroundRead::State> &state, const ConnectionSettings &settings,
          const StatementWithValues &statement)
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

BackgroundRead::BackgroundRead(const ConnectionSettings &settings, StatementWithValues statement, QObject *parent)
    : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->owner = this;
    ReadPool::instance().start(m_state, [state = m_state, settings, statement = std::move(statement)] {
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

void BackgroundRead::waitForAll() { ReadPool::instance().waitForAll(); }
