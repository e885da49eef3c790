/*
 * Single-threaded poll loop: file descriptors are watched by fd with a handler and a generation
 * number, timers are kept twice, by id for lookup and by due time for order, and tasks posted from
 * other threads queue under a mutex while an eventfd wakes the poll. Each pass runs posted tasks
 * and due timers, polls until the next timer or the given maximum wait, dispatches handlers, then
 * runs posted tasks and timers again. Only Post, Stop, IsStopping and Invoke lock anything; watch
 * and timer calls touch the maps unguarded.
 */
#include "SimEventLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>

CSimEventLoop::CSimEventLoop()
{
    // The eventfd's handler reads until the non-blocking read fails, emptying the counter so the
    // level-triggered poll does not report it again. Without an eventfd, posted tasks wait for the
    // poll timeout or other activity.
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd >= 0) {
        Watch(m_wakeFd, POLLIN, [this](short) {
            uint64_t count = 0;
            while (read(m_wakeFd, &count, sizeof count) > 0) {
            }
        });
    }
}

CSimEventLoop::~CSimEventLoop()
{
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

void CSimEventLoop::Watch(int fd, short events, FdHandler handler)
{
    sWatch& watch = m_watches[fd];
    watch.events = events;
    watch.handler = std::move(handler);
    // A new generation even for an fd already watched, so a poll result gathered for the old
    // handler is not delivered to the new one.
    watch.generation = m_nextGeneration++;
}

void CSimEventLoop::SetEvents(int fd, short events)
{
    const auto it = m_watches.find(fd);
    if (it != m_watches.end())
        it->second.events = events;
}

void CSimEventLoop::Unwatch(int fd)
{
    m_watches.erase(fd);
}

uint64_t CSimEventLoop::AddTimer(std::chrono::milliseconds delay, Task task)
{
    return AddTimerAt(Clock::now() + delay, std::move(task));
}

uint64_t CSimEventLoop::AddTimerAt(Clock::time_point when, Task task)
{
    const uint64_t id = m_nextTimerId++;
    m_timers.emplace(id, std::make_pair(when, std::move(task)));
    m_timerOrder.emplace(when, id);
    return id;
}

void CSimEventLoop::CancelTimer(uint64_t id)
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    // Several timers may share a due time, so the order entry is found by id within that range; an
    // unknown or already fired id is ignored.
    auto [first, last] = m_timerOrder.equal_range(it->second.first);
    for (auto order = first; order != last; ++order) {
        if (order->second == id) {
            m_timerOrder.erase(order);
            break;
        }
    }
    m_timers.erase(it);
}

void CSimEventLoop::Run()
{
    while (!IsStopping())
        RunOnce(std::chrono::milliseconds(1000));
}

void CSimEventLoop::RunOnce(std::chrono::milliseconds maxWait)
{
    RunPosted();
    RunDueTimers();

    int timeout = int(maxWait.count());
    if (!m_timerOrder.empty()) {
        // Rounded up so the poll does not wake before the earliest timer is due, and never
        // negative.
        const auto untilNext = std::chrono::ceil<std::chrono::milliseconds>(m_timerOrder.begin()->first - Clock::now());
        timeout = std::max(0, std::min(timeout, int(untilNext.count())));
    }
    std::vector<pollfd> fds;
    std::vector<uint64_t> generations;
    fds.reserve(m_watches.size());
    for (const auto& [fd, watch] : m_watches) {
        fds.push_back({fd, watch.events, 0});
        generations.push_back(watch.generation);
    }
    const int ready = poll(fds.data(), nfds_t(fds.size()), timeout);
    if (ready > 0) {
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            // A handler may have removed or replaced another watch in this pass.
            const auto it = m_watches.find(fds[i].fd);
            if (it == m_watches.end() || it->second.generation != generations[i])
                continue;
            // Copied because the handler may unwatch or replace its own fd, which would destroy
            // the stored one while it runs.
            const FdHandler handler = it->second.handler;
            handler(fds[i].revents);
        }
    }
    // Picks up tasks and timers that handlers queued or made due in this pass.
    RunPosted();
    RunDueTimers();
}

void CSimEventLoop::RunDueTimers()
{
    const Clock::time_point now = Clock::now();
    while (!m_timerOrder.empty() && m_timerOrder.begin()->first <= now) {
        const uint64_t id = m_timerOrder.begin()->second;
        m_timerOrder.erase(m_timerOrder.begin());
        const auto it = m_timers.find(id);
        if (it == m_timers.end())
            continue;
        // The task is moved out and its entry erased before running, so it may add or cancel
        // timers itself.
        const Task task = std::move(it->second.second);
        m_timers.erase(it);
        task();
    }
}

void CSimEventLoop::Stop()
{
    {
        std::lock_guard lock(m_postLock);
        m_stop = true;
    }
    // The write makes poll return at once; a failure with EAGAIN means the counter is already set.
    const uint64_t one = 1;
    if (m_wakeFd >= 0 && write(m_wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
        return;
}

bool CSimEventLoop::IsStopping() const
{
    std::lock_guard lock(m_postLock);
    return m_stop;
}

void CSimEventLoop::Post(Task task)
{
    {
        std::lock_guard lock(m_postLock);
        m_posted.push_back(std::move(task));
    }
    const uint64_t one = 1;
    if (m_wakeFd >= 0 && write(m_wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
        return;
}

// Blocks the caller until the loop thread has run the task, which is what keeps the captured
// locals alive; called on the loop thread itself it would never return.
void CSimEventLoop::Invoke(const Task& task)
{
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    Post([&] {
        task();
        std::lock_guard lock(doneLock);
        done = true;
        doneSignal.notify_all();
    });
    std::unique_lock lock(doneLock);
    doneSignal.wait(lock, [&] { return done; });
}

void CSimEventLoop::RunPosted()
{
    std::vector<Task> tasks;
    {
        std::lock_guard lock(m_postLock);
        // Swapping under the lock and running outside it lets tasks post again; those run on the
        // next call.
        tasks.swap(m_posted);
    }
    for (const Task& task : tasks)
        task();
}
