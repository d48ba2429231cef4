// The scan thread on real multicast sockets, against the fake test device and
// a real responder. Each case runs in a network namespace of its own.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/fake_mdns_device.hpp"
#include "fixtures/test_socket.hpp"
#include "mdns/scan.hpp"
#if defined(_WIN32)
#include "platform/os_error.hpp"
#else
extern char** environ;
#endif

namespace lumisk::mdns {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::FakeMdnsDevice;
using testing::FakeMdnsDeviceConfig;

const std::string DEV = "Bench vantoro_test._googlecast._tcp.local";
const std::string DEV2 = "Shelf vantoro_test-2._googlecast._tcp.local";
const std::string DEV3 = "Attic vantoro_test-3._googlecast._tcp.local";
const std::string OTHER = "Living Room._googlecast._tcp.local";

std::string describe(const MdnsEvent& event) {
  if (const auto* found = std::get_if<Found>(&event)) return "Found " + found->name;
  if (const auto* gone = std::get_if<Gone>(&event)) return "Gone " + gone->name;
  if (const auto* log = std::get_if<Log>(&event)) return "Log " + log->text;
  return "QuerySent";
}

std::size_t open_descriptors() {
#if defined(_WIN32)
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  return handles;
#else
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
#endif
}

FakeMdnsDeviceConfig answering(std::vector<std::string> ptr_targets, std::vector<std::string> srv_owners = {},
                               std::size_t reply_size = 0) {
  FakeMdnsDeviceConfig config;
  config.ptr_targets = std::move(ptr_targets);
  config.srv_owners = std::move(srv_owners);
  config.reply_size = reply_size;
  return config;
}

FakeMdnsDeviceConfig listening_only() {
  FakeMdnsDeviceConfig config;
  config.answer = false;
  return config;
}

std::unique_ptr<FakeMdnsDevice> start_device(FakeMdnsDeviceConfig config) {
  auto device = FakeMdnsDevice::start(std::move(config));
  if (!device) ADD_FAILURE() << "the fake test device did not start: " << device.error();
  return device ? std::move(device).value() : nullptr;
}

// One scan thread with both ends of its queues held by the test.
class ScanThread {
 public:
  explicit ScanThread(net::Ipv4Address interface_addr = {0, 0, 0, 0}, bool events_dropped_first = false) {
    auto [events_tx, events_rx] = channel::unbounded<MdnsEvent>();
    auto [stop_tx, stop_rx] = channel::capacity_one<StopSignal>();
    if (!events_dropped_first) events_.emplace(std::move(events_rx));
    stop_.emplace(std::move(stop_tx));
    ended_ = done_.get_future();
    thread_ =
        std::thread([this, interface_addr, tx = std::move(events_tx), rx = std::move(stop_rx)]() mutable {
          run_mdns_scan(interface_addr, std::move(tx), std::move(rx));
          done_.set_value();
        });
  }
  ~ScanThread() {
    stop();
    thread_.join();
  }

  void stop() { (void)stop_->send(StopSignal{}); }
  bool ended_within(std::chrono::milliseconds timeout) {
    return ended_.wait_for(timeout) == std::future_status::ready;
  }
  // The next event as text, or "" when none comes within `timeout`.
  std::string next(std::chrono::milliseconds timeout) {
    auto event = events_->recv_for(timeout);
    return event ? describe(*event) : "";
  }
  // Every event that arrives within `window`, or until the scan ends.
  std::vector<std::string> collect(std::chrono::milliseconds window) {
    std::vector<std::string> seen;
    const auto until = Clock::now() + window;
    while (Clock::now() < until) {
      auto event =
          events_->recv_for(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
      if (event) {
        seen.push_back(describe(*event));
      } else if (event.error() == channel::RecvError::Disconnected) {
        break;  // the scan has ended
      }
    }
    return seen;
  }

 private:
  std::optional<channel::Receiver<MdnsEvent>> events_;
  std::optional<channel::Sender<StopSignal>> stop_;
  std::promise<void> done_;
  std::future<void> ended_;
  std::thread thread_;
};

// Runs a scan to its end on this thread; its events as text.
std::vector<std::string> run_scan_here(net::Ipv4Address interface_addr, bool stop_first) {
  auto [events_tx, events_rx] = channel::unbounded<MdnsEvent>();
  auto [stop_tx, stop_rx] = channel::capacity_one<StopSignal>();
  if (stop_first) {
    EXPECT_TRUE(stop_tx.send(StopSignal{}).ok());
  }
  run_mdns_scan(interface_addr, std::move(events_tx), std::move(stop_rx));
  std::vector<std::string> seen;
  for (;;) {
    auto event = events_rx.try_recv();
    if (!event) {
      EXPECT_EQ(event.error(), channel::RecvError::Disconnected) << "the scan ended but kept its sending end";
      return seen;
    }
    seen.push_back(describe(*event));
  }
}

TEST(ScanThread, SendsItsQueryThenReportsTestDevicesInPtrOrder) {
  auto device = start_device(answering({DEV, OTHER, DEV2, DEV3}, {DEV3, OTHER, DEV2, DEV}));
  ASSERT_TRUE(device);
  for (const net::Ipv4Address interface_addr :
       {net::Ipv4Address{0, 0, 0, 0}, net::Ipv4Address{127, 0, 0, 1}}) {
    SCOPED_TRACE(std::to_string(interface_addr[0]) + ".x.x.x");
    const std::size_t queries_before = device->queries().size();
    ScanThread scan(interface_addr);
    EXPECT_EQ(scan.next(2000ms), "QuerySent");
    EXPECT_EQ(scan.collect(600ms),
              (std::vector<std::string>{"Found " + DEV, "Found " + DEV2, "Found " + DEV3}));
    const auto queries = device->queries();
    ASSERT_EQ(queries.size(), queries_before + 1);
    EXPECT_EQ(queries.back().bytes, build_mdns_query());
  }
}

TEST(ScanThread, RepeatsTheQueryFiveSecondsAfterTheLastSend) {
  auto device = start_device(answering({DEV}));
  ASSERT_TRUE(device);
  ScanThread scan;
  EXPECT_EQ(scan.collect(5600ms),
            (std::vector<std::string>{"QuerySent", "Found " + DEV, "QuerySent", "Found " + DEV}));
  const auto queries = device->queries();
  ASSERT_EQ(queries.size(), 2u);
  const auto gap = std::chrono::duration<double>(queries[1].at - queries[0].at).count();
  EXPECT_GE(gap, 4.99);
  EXPECT_LE(gap, 5.25);
}

TEST(ScanThread, SeesAStopWithinOneReadTimeOut) {
  auto device = start_device(listening_only());
  ASSERT_TRUE(device);
  const std::size_t descriptors = open_descriptors();
  {
    ScanThread scan;
    ASSERT_EQ(scan.next(2000ms), "QuerySent");
    std::this_thread::sleep_for(150ms);
    const auto asked = Clock::now();
    scan.stop();
    ASSERT_TRUE(scan.ended_within(2000ms));
    EXPECT_LT(Clock::now() - asked, 250ms);
    EXPECT_EQ(scan.next(0ms), "");
  }
  EXPECT_EQ(open_descriptors(), descriptors) << "the scan left its socket open";
}

TEST(ScanThread, ItsOwnLoopedBackQueryGivesNothing) {
  auto device = start_device(listening_only());
  ASSERT_TRUE(device);
  ScanThread scan;
  EXPECT_EQ(scan.next(2000ms), "QuerySent");
  ASSERT_TRUE(device->wait_for_queries(1, 2000ms)) << "the query never reached the group";
  EXPECT_EQ(scan.collect(500ms), std::vector<std::string>{});
  EXPECT_FALSE(scan.ended_within(0ms));
}

TEST(ScanThread, AStopAlreadyWaitingStillSendsOneQuery) {
  auto device = start_device(answering({DEV}));
  ASSERT_TRUE(device);
  EXPECT_EQ(run_scan_here({0, 0, 0, 0}, true), std::vector<std::string>{"QuerySent"});
  EXPECT_TRUE(device->wait_for_queries(1, 2000ms));
}

struct SetUpFailure {
  const char* what;
  net::Ipv4Address interface_addr;
  std::function<std::function<void()>()> arrange;  // gives what undoes it
  std::string log;
};

std::function<void()> nothing_to_arrange() {
  return [] {};
}

// A socket on the port that refuses to share it.
std::function<void()> hold_the_port() {
  const fixture_sockets::SocketHandle fd = fixture_sockets::open_socket(AF_INET, SOCK_DGRAM);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(5353);
#if defined(_WIN32)
  // Windows lets SO_REUSEADDR take over any port that is not held exclusively.
  EXPECT_TRUE(fixture_sockets::set_option(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, BOOL{TRUE}));
#endif
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
  return [fd] { fixture_sockets::close_socket(fd); };
}

#if !defined(_WIN32)

// Every descriptor this process may have, in use.
std::function<void()> use_every_descriptor() {
  rlimit original{};
  ::getrlimit(RLIMIT_NOFILE, &original);
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  rlimit lowered = original;
  lowered.rlim_cur = static_cast<rlim_t>(highest + 1);
  ::setrlimit(RLIMIT_NOFILE, &lowered);
  std::vector<int> fillers;
  for (int fd; (fd = ::dup(0)) >= 0;)
    fillers.push_back(fd);
  return [original, fillers] {
    for (const int fd : fillers)
      ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &original);
  };
}
#endif

TEST(ScanThread, ASetUpFailureGivesOneLogAndNothingElse) {
#if defined(_WIN32)
  // Winsock's codes, with the system's own words for them. Windows has no
  // descriptor limit to run into.
  const std::vector<SetUpFailure> cases = {
      {"the group joined on an address this host does not have",
       {10, 1, 2, 3},
       nothing_to_arrange,
       "mDNS socket error: " + os_error_text(10022)},  // WSAEINVAL
      {"the port held by a socket that does not share it",
       {0, 0, 0, 0},
       hold_the_port,
       "mDNS socket error: " + os_error_text(10013)},  // WSAEACCES
  };
#else
  const std::vector<SetUpFailure> cases = {
      {"the group joined on an address this host does not have",
       {10, 1, 2, 3},
       nothing_to_arrange,
       "mDNS socket error: No such device (os error 19)"},
      {"the port held by a socket that does not share it",
       {0, 0, 0, 0},
       hold_the_port,
       "mDNS socket error: Address already in use (os error 98)"},
      {"no descriptor left for a socket",
       {0, 0, 0, 0},
       use_every_descriptor,
       "mDNS socket error: Too many open files (os error 24)"},
  };
#endif
  for (const SetUpFailure& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t descriptors = open_descriptors();
    const std::function<void()> undo = c.arrange();
    const std::vector<std::string> events = run_scan_here(c.interface_addr, false);
    undo();
    EXPECT_EQ(events, std::vector<std::string>{"Log " + c.log});
    EXPECT_EQ(open_descriptors(), descriptors) << "a socket was left open";
  }
}

TEST(ScanThread, ReadsADatagramOfExactlyTheBufferSizeAndNoLonger) {
  struct Case {
    std::size_t reply_size;
    std::vector<std::string> events;
  };
  for (const Case& c : {Case{4096, {"Found " + DEV}}, Case{4097, {}}}) {
    SCOPED_TRACE(c.reply_size);
    auto device = start_device(answering({DEV}, {}, c.reply_size));
    ASSERT_TRUE(device);
    ScanThread scan;
    ASSERT_EQ(scan.next(2000ms), "QuerySent");
    const auto deadline = Clock::now() + 2000ms;
    const auto replied = [&] {
      const auto heard = device->datagrams();
      return std::any_of(heard.begin(), heard.end(),
                         [&](const auto& d) { return !d.is_query && d.bytes.size() == c.reply_size; });
    };
    while (!replied() && Clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(replied()) << "the device's reply never reached the group";
    EXPECT_EQ(scan.collect(400ms), c.events);
  }
}

TEST(ScanThread, AFoundThatCannotBeSentEndsTheThreadALostQuerySentDoesNot) {
  struct Case {
    const char* what;
    std::string name;
    bool ends;
  };
  for (const Case& c :
       {Case{"a matching reply", DEV, true}, Case{"a reply without a test device", OTHER, false}}) {
    SCOPED_TRACE(c.what);
    auto device = start_device(answering({c.name}));
    ASSERT_TRUE(device);
    const std::size_t descriptors = open_descriptors();
    {
      ScanThread scan({0, 0, 0, 0}, true);
      ASSERT_TRUE(device->wait_for_queries(1, 2000ms));
      EXPECT_EQ(scan.ended_within(c.ends ? 2000ms : 700ms), c.ends);
    }
    EXPECT_EQ(open_descriptors(), descriptors);
  }
}

#if !defined(_WIN32)
// The real responder and the route changes need a Linux process beside the
// test and the ip tool; the Windows build leaves them out.

// ------------------------------------------------------------ a real responder

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv) {
    int to_child[2];
    int from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    std::vector<char*> args;
    for (const std::string& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    stdin_ = to_child[1];
    stdout_ = from_child[0];
  }
  ~ChildProcess() {
    close_stdin();
    if (stdout_ >= 0) ::close(stdout_);
    if (pid_ > 0) {
      const auto until = Clock::now() + 3s;
      int status = 0;
      while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(20ms);
      }
    }
  }
  bool started() const { return pid_ > 0; }
  // The exit status once the child has ended, or -1.
  int wait() {
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void write_line(const std::string& line) {
    const std::string text = line + "\n";
    EXPECT_EQ(::write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void close_stdin() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }
  // The next line of the child's output, or nullopt at its end or after `timeout`.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    for (;;) {
      if (const auto end = pending_.find('\n'); end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      pollfd ready{stdout_, POLLIN, 0};
      if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char chunk[256];
      const ssize_t n = ::read(stdout_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      pending_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string pending_;
};

bool holds(const std::vector<std::uint8_t>& bytes, std::string_view text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST(ScanBesideARealResponder, SetsUpBesideItAndItsStandardTrafficGivesNoFound) {
  auto listener = start_device(listening_only());
  ASSERT_TRUE(listener);
  ChildProcess responder({"/usr/bin/python3", LUMISK_SOURCE_DIR "/tests/mdns/zeroconf_responder.py"});
  ASSERT_TRUE(responder.started()) << "cannot run /usr/bin/python3";
  ASSERT_EQ(responder.read_line(10s), "ready") << "the zeroconf responder did not start (is python3-zeroconf "
                                                  "installed?); its error is above";

  ScanThread scan;
  ASSERT_EQ(scan.next(2000ms), "QuerySent") << "the scan could not set up beside the responder";
  responder.write_line("register");
  ASSERT_EQ(responder.read_line(10s), "registered");

  // Its announcement of the test device, identifier 0, must have been on the group.
  const auto announced = [&] {
    for (const auto& heard : listener->datagrams())
      if (!heard.is_query && heard.bytes.size() >= 12 && heard.bytes[0] == 0 && heard.bytes[1] == 0 &&
          holds(heard.bytes, "Bench vantoro_test"))
        return true;
    return false;
  };
  const auto deadline = Clock::now() + 5s;
  while (!announced() && Clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(announced()) << "the responder never announced its service";
  const std::vector<std::string> events = scan.collect(500ms);
  for (const std::string& event : events)
    EXPECT_EQ(event, "QuerySent");
}

// Runs `ip` in this test's namespace; fails the test when it cannot.
void run_ip(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/sbin/ip"};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess ip(argv);
  ASSERT_TRUE(ip.started());
  ip.close_stdin();
  EXPECT_EQ(ip.read_line(5s), std::nullopt);
  EXPECT_EQ(ip.wait(), 0) << "ip failed";
}

TEST(ScanThread, AQueryThatCannotBeSentGivesQuerySentAndIsSentAgainAfterTheInterval) {
  // Only in a namespace that holds nothing but loopback may its routes change.
  std::vector<std::string> interfaces;
  if (struct if_nameindex* names = ::if_nameindex()) {
    for (const struct if_nameindex* name = names; name->if_index != 0; ++name)
      interfaces.push_back(name->if_name);
    ::if_freenameindex(names);
  }
  ASSERT_EQ(interfaces, std::vector<std::string>{"lo"}) << "run this test inside its own network namespace";

  // The device joins while the route is there; without it the first query has
  // nowhere to go, though the scan can still join the group on loopback's
  // address. The route is back before the interval has passed, so the
  // repeated query reaches the device.
  auto device = start_device(listening_only());
  ASSERT_TRUE(device);
  run_ip({"route", "del", "224.0.0.0/4", "dev", "lo"});
  ScanThread scan({127, 0, 0, 1});
  ASSERT_EQ(scan.next(2000ms), "QuerySent");
  const auto first = Clock::now();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(device->queries().empty()) << "the first query was sent after all";
  run_ip({"route", "add", "224.0.0.0/4", "dev", "lo"});

  EXPECT_EQ(scan.collect(4400ms), std::vector<std::string>{}) << "nothing before the interval has passed";
  ASSERT_EQ(scan.next(1000ms), "QuerySent");
  const double gap = std::chrono::duration<double>(Clock::now() - first).count();
  EXPECT_GE(gap, 4.99);
  EXPECT_LE(gap, 5.25);
  ASSERT_TRUE(device->wait_for_queries(1, 1000ms)) << "the query was not sent again";
  EXPECT_EQ(device->queries().size(), 1u);
  EXPECT_EQ(device->queries().front().bytes, build_mdns_query());
  EXPECT_FALSE(scan.ended_within(0ms));
}
#endif

}  // namespace
}  // namespace lumisk::mdns
