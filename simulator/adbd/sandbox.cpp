// SPDX-License-Identifier: Apache-2.0
#include "simulator/adbd/sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <android-base/macros.h>
#include <android-base/unique_fd.h>

#include <array>
#include <memory>
#include <utility>

#include "simulator/adbd/launch_request.h"
#include "simulator/modem/live_modem.h"

namespace orvalex::adbd {

namespace {

using android::base::unique_fd;

constexpr char kHandsetShell[] = "/system/bin/sh";
constexpr char kHandsetGetprop[] = "/system/bin/getprop";
constexpr char kHandsetConsole[] = "/vendor/bin/orvalex-console";
// Beside the build's libraries, apart from the handset's programs.
constexpr char kHandsetLauncher[] = "/vendor/lib64/orvalex-adbd-launcher";
// The build's libraries, which the console and getprop find through
// LD_LIBRARY_PATH: their run path names $ORIGIN, which needs a /proc the
// handset's own /proc folder stands in place of.
constexpr char kHandsetLibraries[] = "/vendor/lib64/orvalex";
constexpr char kHandsetPath[] = "/system/bin:/vendor/bin:/usr/bin:/bin:/usr/sbin";
constexpr char kBuildProp[] = "/system/build.prop";
// The shell's own folder for temporary files, as on a handset, and the
// library's log in it (logcat's on a handset, no command's output; in the
// overlay, gone when the sandbox ends).
constexpr char kShellTemporary[] = "/data/local/tmp";
constexpr char kLibraryLog[] = "/data/local/tmp/orvalex.log";
// The host folders a command needs to run, read-only, and the links a
// merged-/usr system has at the top.
constexpr std::array kHostFolders = {"/usr/bin", "/usr/sbin", "/usr/lib", "/usr/lib64", "/usr/libexec"};
constexpr std::array<std::array<const char*, 2>, 4> kTopLinks = {{
    {"usr/bin", "/bin"}, {"usr/sbin", "/sbin"}, {"usr/lib", "/lib"}, {"usr/lib64", "/lib64"}}};
// The host's device nodes every command may use.
constexpr std::array kHostDevices = {"null", "zero", "full", "random", "urandom", "tty"};
constexpr size_t kBuildPropMax = 1 << 20;

bool exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

void add(std::vector<std::string>& out, std::initializer_list<std::string> words) {
  out.insert(out.end(), words);
}

// The host's device nodes and the modem's terminal in the handset's /dev,
// where the mask's whiteouts make room for them: the modem's link becomes
// the terminal itself, as the host seam opens a path with no link in it by
// its name, and one with a link through /proc, which the handset's folder
// holds in place of the kernel's.
void addDevices(const std::string& modemTerminal, std::vector<std::string>& out) {
  for (const char* name : kHostDevices) add(out, {"--dev-bind", std::string("/dev/") + name, std::string("/dev/") + name});
  if (!modemTerminal.empty()) {
    add(out, {"--dev-bind", modemTerminal, sim::kModemTtyPath, "--dev-bind", modemTerminal, modemTerminal});
  }
}

// The names in the mask's /dev: the host's nodes, the terminals' folder and
// the modem's terminal, each hiding what the handset has there.
std::vector<std::string> maskNames() {
  std::vector<std::string> names(kHostDevices.begin(), kHostDevices.end());
  names.push_back("pts");
  names.push_back(sim::kModemTtyName);
  return names;
}

}  // namespace

std::string sandboxModemTerminal(const HandsetLayout& handset) {
  const std::optional<sim::LiveModem> modem = sim::liveModem(handset.root + sim::kServingRecordPath);
  if (modem && sim::leadsTo(handset.root + sim::kModemTtyPath, *modem)) return modem->slave;
  return "";
}

std::vector<std::string> shellArguments(const std::string& command) {
  if (command.empty()) return {kHandsetShell, "-i"};
  return {kHandsetShell, "-c", command};
}

std::vector<std::string> sandboxArguments(const HandsetLayout& handset, int buildPropFd, int requestFd,
                                          const std::string& modemTerminal) {
  std::vector<std::string> out = {kSandboxProgram};
  add(out, {"--unshare-all", "--uid", std::to_string(kShellId), "--gid", std::to_string(kShellId),
            "--hostname", "localhost", "--die-with-parent"});
  add(out, {"--overlay-src", handset.root});
  if (!handset.mask.empty()) add(out, {"--overlay-src", handset.mask});
  add(out, {"--tmp-overlay", "/"});
  for (const char* folder : kHostFolders) {
    if (exists(folder)) add(out, {"--ro-bind", folder, folder});
  }
  for (const auto& [target, link] : kTopLinks) {
    if (exists(std::string("/") + target) && !exists(handset.root + link)) add(out, {"--symlink", target, link});
  }
  addDevices(modemTerminal, out);
  const std::string simFolder = handset.root + "/.sim";
  if (exists(simFolder)) add(out, {"--ro-bind", simFolder, "/.sim"});
  if (!exists(handset.root + kHandsetShell)) add(out, {"--symlink", "/bin/sh", kHandsetShell});
  add(out, {"--ro-bind", handset.getprop, kHandsetGetprop});
  add(out, {"--ro-bind", handset.console, kHandsetConsole});
  add(out, {"--ro-bind", handset.libraries, kHandsetLibraries});
  add(out, {"--ro-bind", handset.launcher, kHandsetLauncher});
  if (buildPropFd >= 0) add(out, {"--ro-bind-data", std::to_string(buildPropFd), kBuildProp});
  add(out, {"--dir", kShellTemporary, "--chdir", "/", "--", kHandsetLauncher, std::to_string(requestFd)});
  return out;
}

std::vector<std::string> sandboxEnvironment(const std::string& term) {
  std::vector<std::string> out = {std::string("PATH=") + kHandsetPath, "HOME=/", "SHELL=/system/bin/sh",
                                  "USER=shell", "LOGNAME=shell", "ANDROID_ROOT=/system", "ANDROID_DATA=/data",
                                  std::string("LD_LIBRARY_PATH=") + kHandsetLibraries,
                                  std::string("TMPDIR=") + kShellTemporary,
                                  // The host build's programs: "/" is the handset.
                                  "ORVALEX_DEVICE_ROOT=/", std::string("ORVALEX_LOG_FILE=") + kLibraryLog};
  if (!term.empty()) out.push_back("TERM=" + term);
  return out;
}

bool makeMask(const std::string& folder) {
  const std::string dev = folder + "/dev";
  if (mkdir(dev.c_str(), 0755) != 0) return false;
  for (const std::string& name : maskNames()) {
    // An overlay's whiteout: a character device 0:0.
    if (mknod((dev + "/" + name).c_str(), S_IFCHR | 0600, makedev(0, 0)) != 0) return false;
  }
  return true;
}

void removeMask(const std::string& folder) {
  const std::string dev = folder + "/dev";
  for (const std::string& name : maskNames()) unlink((dev + "/" + name).c_str());
  rmdir(dev.c_str());
  rmdir(folder.c_str());
}

unique_fd serialBuildProp(const HandsetLayout& handset) {
  if (handset.serial.empty()) return {};
  std::string text;
  const unique_fd prop(open((handset.root + kBuildProp).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat status;
  if (prop.ok() && fstat(prop.get(), &status) == 0 && S_ISREG(status.st_mode)) {
    char buffer[4096];
    ssize_t got;
    while (text.size() < kBuildPropMax && (got = TEMP_FAILURE_RETRY(read(prop.get(), buffer, sizeof buffer))) > 0) {
      text.append(buffer, static_cast<size_t>(got));
    }
  }
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  // A later line wins: the serial the daemon was given.
  text += "ro.serialno=" + handset.serial + "\n";
  unique_fd data(memfd_create("build.prop", 0));  // inherited by the sandbox
  if (!data.ok()) return {};
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t put = TEMP_FAILURE_RETRY(write(data.get(), text.data() + written, text.size() - written));
    if (put <= 0) return {};
    written += static_cast<size_t>(put);
  }
  if (lseek(data.get(), 0, SEEK_SET) != 0) return {};
  return data;
}

bool openTerminal(Terminal& terminal) {
  unique_fd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.ok() || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) return false;
  char name[64];
  if (ptsname_r(master.get(), name, sizeof name) != 0) return false;
  unique_fd slave(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave.ok()) return false;
  terminal.master = std::move(master);
  terminal.slave = std::move(slave);
  terminal.name = name;
  return true;
}

bool Sandbox::start(const HandsetLayout& handset) {
  const unique_fd buildProp(serialBuildProp(handset));
  if (!handset.serial.empty() && !buildProp.ok()) return false;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
  unique_fd ours(ends[0]), launchers(ends[1]);
  const std::string modemTerminal = sandboxModemTerminal(handset);
  const std::vector<std::string> arguments =
      sandboxArguments(handset, buildProp.get(), launchers.get(), modemTerminal);
  const std::vector<std::string> environment = sandboxEnvironment("");
  std::vector<char*> argv;
  for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const int keep[] = {buildProp.get(), launchers.get()};

  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    setsid();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0 || dup2(devNull, STDIN_FILENO) < 0 || dup2(devNull, STDOUT_FILENO) < 0) _exit(127);
    // Standard error stays the daemon's: bubblewrap's and the launcher's
    // complaints are for a person.
    for (const int fd : keep) {
      if (fd >= 0) fcntl(fd, F_SETFD, 0);
    }
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  requests_ = std::move(ours);
  pid_ = pid;
  modemTerminal_ = modemTerminal;
  return true;
}

unique_fd Sandbox::launch(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                          bool terminal, int input, int output, int error) {
  LaunchRequest request;
  request.terminal = terminal;
  request.arguments = arguments;
  request.environment = environment;
  const std::string frame = encodeLaunchRequest(request);
  if (frame.empty()) {
    errno = E2BIG;
    return {};
  }
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return {};
  unique_fd control(ends[0]), launchers(ends[1]);
  const int fds[] = {launchers.get(), input, output, error};
  char byte = 0;
  iovec data = {&byte, 1};
  alignas(cmsghdr) char buffer[CMSG_SPACE(sizeof fds)] = {};
  msghdr message = {};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = buffer;
  message.msg_controllen = sizeof buffer;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof fds);
  memcpy(CMSG_DATA(header), fds, sizeof fds);
  if (TEMP_FAILURE_RETRY(sendmsg(requests_.get(), &message, MSG_NOSIGNAL)) != 1) return {};
  launchers.reset();
  // The launcher reads as it goes: a long command line fills the socket's
  // buffer only until it does.
  size_t written = 0;
  while (written < frame.size()) {
    const ssize_t put = TEMP_FAILURE_RETRY(send(control.get(), frame.data() + written, frame.size() - written, MSG_NOSIGNAL));
    if (put <= 0) return {};
    written += static_cast<size_t>(put);
  }
  fcntl(control.get(), F_SETFL, fcntl(control.get(), F_GETFL) | O_NONBLOCK);
  return control;
}

pid_t Sandbox::release() {
  requests_.reset();
  modemTerminal_.clear();
  return std::exchange(pid_, -1);
}

unique_fd startCommand(Sandbox& sandbox, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment, CommandStreams streams, CommandPipes& pipes,
                       Terminal& terminal) {
  unique_fd ourInput, ourOutput, ourError, theirInput, theirOutput, theirError;
  if (streams == CommandStreams::kTerminal) {
    ourInput = std::move(terminal.master);
    theirInput = std::move(terminal.slave);
    if (!ourInput.ok() || !theirInput.ok()) {
      errno = EBADF;
      return {};
    }
    ourOutput.reset(fcntl(ourInput.get(), F_DUPFD_CLOEXEC, 0));
    if (!ourOutput.ok()) return {};
  } else {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0) return {};
    ourInput.reset(in[1]);
    theirInput.reset(in[0]);
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    ourOutput.reset(out[0]);
    theirOutput.reset(out[1]);
    if (streams == CommandStreams::kSeparate) {
      if (pipe2(err, O_CLOEXEC) != 0) return {};
      ourError.reset(err[0]);
      theirError.reset(err[1]);
    }
  }
  const int childIn = theirInput.get();
  const int childOut = theirOutput.ok() ? theirOutput.get() : childIn;
  const int childErr = theirError.ok() ? theirError.get() : childOut;
  const bool onTerminal = streams == CommandStreams::kTerminal;

  unique_fd control = sandbox.launch(arguments, environment, onTerminal, childIn, childOut, childErr);
  if (!control.ok()) return {};
  for (const unique_fd* fd : {&ourInput, &ourOutput, &ourError}) {
    if (fd->ok()) fcntl(fd->get(), F_SETFL, fcntl(fd->get(), F_GETFL) | O_NONBLOCK);
  }
  pipes.input = std::move(ourInput);
  pipes.output = std::move(ourOutput);
  pipes.error = std::move(ourError);
  return control;
}

}  // namespace orvalex::adbd
