#pragma once
// Runs the real executable as a child process and captures what it prints.
#include <filesystem>
#include <string>
#include <vector>

namespace host_test {

struct RunResult {
    int status = -1; // exit status, or 128 + signal number when it was killed by one
    std::string out;
    std::string err;
};

struct RunOptions {
    std::filesystem::path working_directory = "/";
    // The child removes its working directory (empty) before it starts the executable.
    bool remove_working_directory = false;
    // Limit of the child's address space in bytes (0: none), to make memory run out.
    unsigned long long address_space_limit = 0;
    // Variables set in the child's environment, as name=value.
    std::vector<std::string> environment;
};

// Runs executable with argv[0] = program_name and the given arguments.
RunResult run(const std::filesystem::path& executable, const std::string& program_name,
              const std::vector<std::string>& args, const RunOptions& options = {});

// Output of a shell command (for tools such as nm).
std::string command_output(const std::string& command);

// A fresh folder holding a copy of the host; removed again by the destructor.
class GameFolder {
public:
    explicit GameFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    void write(const std::string& name, const std::string& text) const;
    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path executable() const { return dir_ / "minlua"; }
    RunResult run(const std::vector<std::string>& args = {}, const RunOptions& options = {}) const;

private:
    std::filesystem::path root_; // what the destructor removes
    std::filesystem::path dir_;
};

// The executable under test: minlua, or minlua-jit when HOST_FLAVOUR names it.
std::filesystem::path host_executable();

// Whether the executable under test is the LuaJIT flavour.
bool on_luajit();

} // namespace host_test
