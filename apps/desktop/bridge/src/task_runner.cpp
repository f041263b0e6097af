// Worker threads for command tasks.
#include "bridge/dispatch.h"

#include <condition_variable>
#include <deque>
#include <thread>

#include <pthread.h>

namespace marrowleaf::desktop {

struct ThreadTaskRunner::Impl {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  std::vector<std::thread> workers;

  void run() {
    // Linux allows 15 characters and a terminator for a thread name; this one has 14.
    pthread_setname_np(pthread_self(), "vellar-command");
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !tasks.empty(); });
        // A worker ends only when stopping is set and no task is left, so tasks queued before
        // destruction still run.
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      // Tasks answer their own failures; nothing may end the worker.
      try {
        task();
      } catch (...) {
      }
    }
  }
};

ThreadTaskRunner::ThreadTaskRunner(unsigned workers) : impl_(std::make_unique<Impl>()) {
  // With no worker at all, spawned tasks would wait forever.
  if (workers == 0) workers = 1;
  for (unsigned i = 0; i < workers; ++i) impl_->workers.emplace_back([this] { impl_->run(); });
}

ThreadTaskRunner::~ThreadTaskRunner() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  // Blocks until the queue is drained and the running tasks have returned.
  for (auto& worker : impl_->workers) worker.join();
}

// Tasks start in the order they were queued, but with several workers they may overlap and finish
// in another order.
void ThreadTaskRunner::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->tasks.push_back(std::move(task));
  }
  impl_->wake.notify_one();
}

}  // namespace marrowleaf::desktop
