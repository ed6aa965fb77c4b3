#include "platform/dispatch/OperationQueue.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <vector>

#include "platform/dispatch/SerialQueue.h"

namespace platform::dispatch {
namespace {
constexpr int kDefaultWidth = 4;
constexpr int kNotStarted = -1;
constexpr int kOnControl = -2;
}  // namespace

struct OperationQueue::Core : std::enable_shared_from_this<Core> {
  struct Entry {
    std::shared_ptr<Operation> operation;
    Operation::ObserverToken token = 0;
    // The serial queue whose slot it holds once started: a worker's index,
    // kOnControl, or kNotStarted.
    int worker = kNotStarted;
  };

  explicit Core(std::string name)
      : label(std::move(name)), control(std::make_shared<SerialQueue>(label + ".control")) {}

  std::string label;
  std::shared_ptr<SerialQueue> control;
  mutable std::mutex mutex;
  std::list<Entry> entries;
  std::vector<std::shared_ptr<SerialQueue>> workers;
  std::vector<int> freeWorkers;
  int running = 0;
  int maxCount = defaultMaxConcurrentOperationCount;
  std::atomic<bool> pumpPending{false};

  int width() const { return maxCount < 0 ? kDefaultWidth : std::max(1, maxCount); }

  // Every announcement lands here; the decisions themselves are made on the
  // control queue, one at a time.
  void schedulePump() {
    if (pumpPending.exchange(true)) return;
    std::weak_ptr<Core> weak = weak_from_this();
    control->async([weak] {
      if (auto core = weak.lock()) core->pump();
    });
  }

  int takeWorker() {
    if (!freeWorkers.empty()) {
      const int index = freeWorkers.back();
      freeWorkers.pop_back();
      return index;
    }
    workers.push_back(
        std::make_shared<SerialQueue>(label + ".worker" + std::to_string(workers.size())));
    return static_cast<int>(workers.size()) - 1;
  }

  void finish(std::list<Entry>::iterator it, std::vector<Entry>& done) {
    if (it->worker != kNotStarted) {
      if (it->worker >= 0) freeWorkers.push_back(it->worker);
      --running;
    }
    done.push_back(std::move(*it));
    entries.erase(it);
  }

  void pump() {
    pumpPending.store(false);
    std::vector<Entry> done;
    {
      std::lock_guard lock(mutex);
      // Any change, whatever its key, may have ended an operation: an
      // asynchronous one can finish under a key of its own.
      // Only started operations hold slots; the scan ends once all of them
      // were seen, so a long line of waiting ones costs nothing here.
      const int started = running;
      int seen = 0;
      for (auto it = entries.begin(); it != entries.end() && seen < started;) {
        auto next = std::next(it);
        if (it->worker != kNotStarted) {
          ++seen;
          if (it->operation->isFinished()) finish(it, done);
        }
        it = next;
      }
      for (auto it = entries.begin(); it != entries.end() && running < width();) {
        auto next = std::next(it);
        if (it->worker == kNotStarted) {
          if (it->operation->isFinished()) {
            finish(it, done);
          } else if (it->operation->isReady()) {
            ++running;
            auto start = [operation = it->operation] { operation->start(); };
            if (width() == 1) {
              // One at a time: the control queue itself runs it, so a chain
              // of operations never waits for another thread to wake.
              it->worker = kOnControl;
              control->async(std::move(start));
            } else {
              it->worker = takeWorker();
              workers[it->worker]->async(std::move(start));
            }
          }
        }
        it = next;
      }
      for (Entry& entry : done) {
        Task block = entry.operation->takeCompletionBlock();
        if (!block) continue;
        if (entry.worker >= 0) {
          workers[entry.worker]->async(std::move(block));
        } else {
          control->async(std::move(block));
        }
      }
    }
    for (Entry& entry : done) entry.operation->removeObserver(entry.token);
  }
};

OperationQueue::OperationQueue(std::string label)
    : core_(std::make_shared<Core>(std::move(label))) {}

OperationQueue::~OperationQueue() {
  std::list<Core::Entry> entries;
  {
    std::lock_guard lock(core_->mutex);
    entries.swap(core_->entries);
  }
  for (auto& entry : entries) entry.operation->removeObserver(entry.token);
  // Lets a pump that is already queued run while this owner still holds the
  // core: the control queue must never be destroyed by its own task.
  core_->control->sync([] {});
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
  {
    std::lock_guard lock(core_->mutex);
    core_->maxCount = count;
  }
  core_->schedulePump();
}

int OperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard lock(core_->mutex);
  return core_->maxCount;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
  if (!operation) return;
  std::weak_ptr<Core> weak = core_;
  const auto token = operation->addObserver([weak](Operation&, std::string_view, bool did) {
    if (!did) return;
    if (auto core = weak.lock()) core->schedulePump();
  });
  {
    std::lock_guard lock(core_->mutex);
    core_->entries.push_back({std::move(operation), token, -1});
  }
  core_->schedulePump();
}

void OperationQueue::cancelAllOperations() {
  std::vector<std::shared_ptr<Operation>> operations;
  {
    std::lock_guard lock(core_->mutex);
    for (const auto& entry : core_->entries) operations.push_back(entry.operation);
  }
  for (const auto& operation : operations) operation->cancel();
}

size_t OperationQueue::operationCount() const {
  std::lock_guard lock(core_->mutex);
  return core_->entries.size();
}

}  // namespace platform::dispatch
