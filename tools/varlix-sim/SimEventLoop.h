#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

// The simulator's single-threaded event loop: poll() over the watched descriptors and one-shot
// timers. Every device, line and connection lives on the loop's thread; other threads reach it
// only through Post/Invoke (tests, the signal handler's wake-up).
class CSimEventLoop
{
public:
    using Clock = std::chrono::steady_clock;
    using FdHandler = std::function<void(short revents)>;
    using Task = std::function<void()>;

    CSimEventLoop();
    ~CSimEventLoop();
    CSimEventLoop(const CSimEventLoop&) = delete;
    CSimEventLoop& operator=(const CSimEventLoop&) = delete;

    bool IsValid() const { return m_wakeFd >= 0; }

    // Watches fd for the poll events; a second call for the same fd replaces handler and events.
    void Watch(int fd, short events, FdHandler handler);
    void SetEvents(int fd, short events);
    void Unwatch(int fd);

    // One-shot timer; returns its id (never 0).
    uint64_t AddTimer(std::chrono::milliseconds delay, Task task);
    uint64_t AddTimerAt(Clock::time_point when, Task task);
    void CancelTimer(uint64_t id);

    // Runs until Stop; returns at once when Stop was called before.
    void Run();
    // One pass: waits at most maxWait for an event or a due timer and handles what is ready.
    void RunOnce(std::chrono::milliseconds maxWait);
    // Thread-safe: ends Run after the current pass.
    void Stop();
    bool IsStopping() const;

    // Thread-safe: runs task on the loop's thread during its next pass.
    void Post(Task task);
    // Thread-safe, from another thread while the loop runs: runs task on the loop's thread and
    // waits until it has run.
    void Invoke(const Task& task);

private:
    struct sWatch
    {
        short events = 0;
        FdHandler handler;
        uint64_t generation = 0;
    };

    void RunPosted();
    void RunDueTimers();

    std::map<int, sWatch> m_watches;
    std::multimap<Clock::time_point, uint64_t> m_timerOrder;
    std::map<uint64_t, std::pair<Clock::time_point, Task>> m_timers;
    uint64_t m_nextTimerId = 1;
    uint64_t m_nextGeneration = 1;
    int m_wakeFd = -1;
    mutable std::mutex m_postLock;
    std::vector<Task> m_posted;
    bool m_stop = false;
};
