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
  // Heard from every operation held: any did-change may call for a pump.
  std::shared_ptr<const Operation::Observer> observer;
  mutable std::mutex mutex;
  std::list<Entry> entries;
  std::vector<std::shared_ptr<SerialQueue>> workers;
  std::vector<int> freeWorkers;
  int running = 0;
  int maxCount = defaultMaxConcurrentOperationCount;
  // idle: no pump queued or running; queued: one is on the control queue;
  // running: one runs; again: one runs and must look once more when done.
  enum PumpState { pumpIdle, pumpQueued, pumpRunning, pumpAgain };
  std::atomic<int> pumpState{pumpIdle};

  int width() const { return maxCount < 0 ? kDefaultWidth : std::max(1, maxCount); }

  // Every announcement lands here; the decisions themselves are made on the
  // control queue, one at a time.
  // A change heard while a pump runs (an operation it started announcing,
  // say) makes that pump look again instead of queueing another: a chain of
  // operations that end at once runs in one task of the control queue.
  void schedulePump() {
    int state = pumpState.load();
    for (;;) {
      if (state == pumpQueued || state == pumpAgain) return;
      const int next = state == pumpIdle ? pumpQueued : pumpAgain;
      if (pumpState.compare_exchange_weak(state, next)) break;
    }
    if (state == pumpRunning) return;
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

  void finish(std::list<Entry>::iterator it) {
    if (it->worker != kNotStarted) {
      if (it->worker >= 0) freeWorkers.push_back(it->worker);
      --running;
    }
    done.push_back(std::move(*it));
    entries.erase(it);
  }

  void pump() {
    pumpState.store(pumpRunning);
    for (;;) {
      pumpOnce();
      int state = pumpRunning;
      if (pumpState.compare_exchange_strong(state, pumpIdle)) return;
      pumpState.store(pumpRunning);  // it was "again"
    }
  }

  // Only the pump touches these (on the control queue); kept between pumps
  // so that a pump allocates nothing of its own.
  std::vector<Entry> done;
  std::vector<Task> inlineBlocks;

  void pumpOnce() {
    done.clear();
    inlineBlocks.clear();
    std::shared_ptr<Operation> startHere;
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
          if (it->operation->isFinished()) finish(it);
        }
        it = next;
      }
      for (auto it = entries.begin(); it != entries.end() && running < width();) {
        auto next = std::next(it);
        if (it->worker == kNotStarted) {
          if (it->operation->isFinished()) {
            finish(it);
          } else if (it->operation->isReady()) {
            ++running;
            if (width() == 1) {
              // One at a time: this pump, on the control queue, starts it
              // once the lock is released, so a chain of operations never
              // waits for another thread to wake or for a task of its own.
              it->worker = kOnControl;
              startHere = it->operation;
            } else {
              it->worker = takeWorker();
              workers[it->worker]->async([operation = it->operation] { operation->start(); });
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
          // Ran on this queue: its completion runs here too, before the
          // next operation starts.
          inlineBlocks.push_back(std::move(block));
        }
      }
    }
    for (Entry& entry : done) entry.operation->removeObserver(entry.token);
    for (Task& block : inlineBlocks) block();
    // Let go of the ended operations now, not at the next pump.
    done.clear();
    inlineBlocks.clear();
    // Its announcements make this pump look again; none runs inside this
    // one.
    if (startHere) startHere->start();
  }
};

OperationQueue::OperationQueue(std::string label)
    : core_(std::make_shared<Core>(std::move(label))) {
  core_->observer = std::make_shared<const Operation::Observer>(
      [weak = std::weak_ptr<Core>(core_)](Operation&, std::string_view, bool) {
        if (auto core = weak.lock()) core->schedulePump();
      });
}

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
  const auto token = operation->addObserver(core_->observer, Operation::Hears::didOnly);
  bool slotFree;
  {
    std::lock_guard lock(core_->mutex);
    core_->entries.push_back({std::move(operation), token, -1});
    slotFree = core_->running < core_->width();
  }
  // With every slot taken nothing can start now; the end of a running
  // operation pumps. Not waking the control queue for each operation added
  // behind a running one keeps a long line of additions cheap.
  if (slotFree) core_->schedulePump();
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
