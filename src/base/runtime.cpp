#include "base/runtime.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <future>
#include <map>
#include <mutex>
#include <new>

#include "base/log.h"
#include "base/thread.h"

namespace velmorak {

namespace asio = boost::asio;

constexpr Logger kLog{"velmorak_base::runtime"};

// Owns a runtime's jobs. Every task is resumed from here, straight from the event loop, so at most
// one job is running at any moment and all the others stand at an await, safe to destroy.
class Scheduler : public std::enable_shared_from_this<Scheduler> {
 public:
  static Scheduler& current() { return *current_; }

  asio::io_context& io() { return io_; }
  std::uint64_t running_job() const { return running_; }
  bool has(std::uint64_t job) const { return jobs_.contains(job); }

  // Out of memory in a handler, only the operation that it was running is lost, and the task that
  // waits for it waits on until it is cancelled. The loop goes on, as Asio allows, so that one
  // failed allocation costs one connection and not the program.
  void run() {
    current_ = this;
    const auto keep_running = asio::make_work_guard(io_);
    for (;;) {
      try {
        io_.run();
        return;
      } catch (const std::bad_alloc&) {
        report_out_of_memory();
      }
    }
  }

  void stop() {
    const std::scoped_lock lock(stop_mutex_);
    stopping_ = true;
    asio::post(io_, [this] {
      while (!jobs_.empty()) destroy(jobs_.rbegin()->first);
      io_.stop();
    });
  }

  // Does nothing once the runtime is stopping: there is no job left to act on by then.
  void call_and_wait(const std::function<void()>& function) {
    if (current_ == this) return function();
    std::packaged_task<void()> call(std::cref(function));
    const std::future<void> done = call.get_future();
    {
      const std::scoped_lock lock(stop_mutex_);
      if (stopping_) return;
      asio::post(io_, [call = std::move(call)]() mutable { call(); });
    }
    done.wait();
  }

  Job spawn(Task<> task) {
    const std::uint64_t job = ++last_job_;
    asio::post(io_, [this, job, start = task.handle_] {
      if (has(job)) resume(job, start);
    });
    jobs_.emplace(job, std::move(task));
    return Job(weak_from_this(), job);
  }

  void cancel(std::uint64_t job) {
    if (job == running_) {
      cancel_running_ = true;
    } else {
      destroy(job);
    }
  }

  // A completion handler that resumes the waker's task, unless it was cancelled meanwhile.
  static auto resumer(const Waker& waker) {
    return [weak = std::weak_ptr(waker.suspension_)](auto&&...) {
      const auto suspension = weak.lock();
      if (!suspension || !suspension->coroutine) return;
      suspension->scheduler.resume(suspension->job, std::exchange(suspension->coroutine, nullptr));
    };
  }

 private:
  // Logging may need memory too.
  static void report_out_of_memory() noexcept try {
    kLog.error("out of memory: an operation was abandoned");
  } catch (...) {
  }

  void resume(std::uint64_t job, std::coroutine_handle<> coroutine) {
    running_ = job;
    coroutine.resume();
    running_ = 0;
    if (std::exchange(cancel_running_, false) || jobs_.at(job).done()) destroy(job);
  }

  // The task leaves the map first, because its destructors may spawn and cancel other jobs.
  void destroy(std::uint64_t job) { const auto node = jobs_.extract(job); }

  static inline thread_local Scheduler* current_ = nullptr;

  std::mutex stop_mutex_;
  bool stopping_ = false;
  std::uint64_t last_job_ = 0;
  std::uint64_t running_ = 0;
  bool cancel_running_ = false;
  asio::io_context io_{1};
  std::map<std::uint64_t, Task<>> jobs_;
};

namespace {

// Suspends the awaiting task and hands its Waker to `arm`.
template <class Arm>
struct Suspend : std::suspend_always {
  explicit Suspend(Arm arm_wait) : arm(arm_wait) {}
  void await_suspend(std::coroutine_handle<> coroutine) { arm(waker.emplace(coroutine)); }

  Arm arm;
  std::optional<Waker> waker;
};

Task<> run_and_signal(Task<> task, std::promise<void> done) {
  {
    // What the task holds is gone by the time the waiting thread goes on.
    Task<> owned = std::move(task);
    co_await owned;
  }
  done.set_value();
}

}  // namespace

Job& Job::operator=(Job&& other) noexcept {
  const Job replaced(std::exchange(scheduler_, std::move(other.scheduler_)),
                     std::exchange(id_, other.id_));
  return *this;
}

void Job::cancel() {
  if (const auto scheduler = std::exchange(scheduler_, {}).lock()) {
    scheduler->call_and_wait([&scheduler, job = id_] { scheduler->cancel(job); });
  }
}

bool Job::running() const {
  const auto scheduler = scheduler_.lock();
  return scheduler && scheduler->has(id_);
}

Runtime::Runtime(std::string thread_name)
    : scheduler_(std::make_shared<Scheduler>()),
      thread_([scheduler = scheduler_.get(), name = std::move(thread_name)] {
        set_thread_name(name);
        scheduler->run();
      }) {}

Runtime::~Runtime() {
  scheduler_->stop();
  thread_.join();
}

Job Runtime::spawn(Task<> task) {
  return call([&] { return scheduler_->spawn(std::move(task)); });
}

void Runtime::post(std::move_only_function<void()> function) {
  asio::post(scheduler_->io(), std::move(function));
}

void Runtime::block_on(Task<> task) {
  std::promise<void> done;
  const std::future<void> finished = done.get_future();
  spawn(run_and_signal(std::move(task), std::move(done))).detach();
  finished.wait();
}

void Runtime::call_and_wait(const std::function<void()>& function) {
  scheduler_->call_and_wait(function);
}

Job spawn(Task<> task) { return Scheduler::current().spawn(std::move(task)); }

Task<> sleep_until(Instant deadline) {
  // Deciding now lets a deadline that has passed win a race against a source that is always ready.
  if (Clock::now() >= deadline) co_return;
  asio::steady_timer timer(current_io_context(), deadline);
  Suspend expiry([&timer](const Waker& waker) { timer.async_wait(Scheduler::resumer(waker)); });
  co_await expiry;
}

Task<> yield() {
  Suspend next_turn([](const Waker& waker) { waker.wake(); });
  co_await next_turn;
}

asio::io_context& current_io_context() { return Scheduler::current().io(); }

void JobSet::spawn(Task<> task) {
  std::erase_if(jobs_, [](const Job& job) { return !job.running(); });
  jobs_.push_back(velmorak::spawn(std::move(task)));
}

Waker::Waker(std::coroutine_handle<> suspended)
    : suspension_(std::make_shared<Suspension>(
          Suspension{Scheduler::current(), Scheduler::current().running_job(), suspended})) {}

void Waker::wake() const { asio::post(suspension_->scheduler.io(), Scheduler::resumer(*this)); }

}  // namespace velmorak
