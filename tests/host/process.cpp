/*
 * Starts a program as a child process with fork and execv, captures its standard output and error
 * in two temporary files, and reads them back after the child has ended. A GameFolder copies the
 * executable under test into a new directory in its constructor, takes further files through
 * write, and starts that copy through its own run. The choice of executable is settled at the
 * copy, so HOST_FLAVOUR has to be set before the folder is made.
 */
#include "process.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace host_test {

namespace {

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

fs::path host_executable()
{
#ifdef MINLUA_JIT_EXE
    if (on_luajit())
        return MINLUA_JIT_EXE;
#endif
    return MINLUA_EXE;
}

bool on_luajit()
{
    const char* flavour = std::getenv("HOST_FLAVOUR");
    return flavour && std::string(flavour) == "minlua-jit";
}

RunResult run(const fs::path& executable, const std::string& program_name,
              const std::vector<std::string>& args, const RunOptions& options)
{
    std::string capture_template = (fs::temp_directory_path() / "host-test-output.XXXXXX").string();
    if (!mkdtemp(capture_template.data()))
        throw std::runtime_error("mkdtemp failed");
    const fs::path capture = capture_template;
    const std::string out_path = capture / "out", err_path = capture / "err";

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program_name.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        // Files need no reader: a full pipe would block the child while the parent only waits for
        // it to end.
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The directory is removed by the same path after the change into it, so that path has to
        // be absolute. A failed step shows up as status 127.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0
            || chdir(options.working_directory.c_str()) != 0
            || (options.remove_working_directory && rmdir(options.working_directory.c_str()) != 0))
            _exit(127);
        // putenv keeps the pointer; the strings in options stay valid until execv.
        for (const std::string& variable : options.environment)
            putenv(const_cast<char*>(variable.c_str()));
        if (options.address_space_limit) {
            // Soft and hard limit are equal, so an unprivileged program can't raise its limit
            // again; it survives execv.
            rlimit limit{options.address_space_limit, options.address_space_limit};
            setrlimit(RLIMIT_AS, &limit);
        }
        execv(executable.c_str(), argv.data());
        _exit(127);
    }
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);

    RunResult result;
    // A child killed by SIGKILL (9) gives 137.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    fs::remove_all(capture);
    return result;
}

std::string command_output(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

GameFolder::GameFolder(const fs::path& parent)
{
    fs::create_directories(parent);
    std::string pattern = (parent / "game.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed in " + parent.string());
    root_ = dir_ = pattern;
    fs::copy_file(host_executable(), executable());
}

GameFolder::~GameFolder()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root_, ignored);
}

void GameFolder::write(const std::string& name, const std::string& text) const
{
    std::ofstream(dir_ / name, std::ios::binary) << text;
}

RunResult GameFolder::run(const std::vector<std::string>& args, const RunOptions& options) const
{
    return host_test::run(executable(), executable().string(), args, options);
}

} // namespace host_test
