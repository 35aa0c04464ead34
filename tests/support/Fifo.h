#pragma once
// A FIFO for tests of code that must never wait on one. Opening a FIFO to read waits until someone
// opens it to write; a test that regressed there would hang. runRescued() runs the code and, should it
// still be running after the limit, opens the other end so the wait ends and the test fails instead.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class Fifo {
public:
    explicit Fifo(std::string path) : path_(std::move(path))
    {
        if (::mkfifo(path_.c_str(), 0600) != 0)
            throw std::runtime_error("cannot make a FIFO at " + path_);
    }

    const std::string& path() const { return path_; }

    // Runs the code; false when it had to be rescued from a wait on the FIFO.
    bool runRescued(const std::function<void()>& code, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::atomic<bool> rescued = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (finished.wait_for(lock, limit, [&] { return done; }))
                return;
            while (!done) {
                rescued = true;
                lock.unlock();
                // Either end: a waiting reader gets a writer that leaves at once, a waiting writer a reader.
                for (const int mode : {O_WRONLY, O_RDONLY}) {
                    const int fd = ::open(path_.c_str(), mode | O_NONBLOCK);
                    if (fd >= 0)
                        ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                lock.lock();
            }
        });
        try {
            code();
        } catch (...) {
            finish(mutex, finished, done);
            watchdog.join();
            throw;
        }
        finish(mutex, finished, done);
        watchdog.join();
        return !rescued;
    }

private:
    static void finish(std::mutex& mutex, std::condition_variable& finished, bool& done)
    {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_all();
    }

    std::string path_;
};
