/*
 * Writes output files so that a target is replaced only after all of its data has been written.
 * open follows symbolic links, refuses folders and inputs of the run, and creates a uniquely named
 * sibling "<target>.part<pid>-<n>". Buffer passes bytes to its descriptor in 64 KiB blocks. commit
 * closes the descriptor and renames the sibling over the target, while abandon and the destructor
 * delete it. Run inputs are kept by device and inode in a process-wide list that lives while a
 * RunInputScope exists.
 */
#include "io/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <streambuf>
#include <vector>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"

namespace navlo {

namespace {

constexpr std::size_t kBufferBytes = 1 << 16;
constexpr int kMaxLinkDepth = 40;

// The file a name stands for: a symbolic link (or a chain of them) is
// followed to its target, which need not exist yet.
std::string followLinks(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path path(name);
    std::error_code ec;
    // A relative link is resolved against the folder of the link. The depth limit stops a loop of
    // links, and a failed read keeps the last path reached. The rename then replaces the file
    // itself, and the link stays in place.
    for (int depth = 0; depth < kMaxLinkDepth && fs::is_symlink(fs::symlink_status(path, ec)); ++depth) {
        const fs::path linked = fs::read_symlink(path, ec);
        if (ec) break;
        path = linked.is_absolute() ? linked : path.parent_path() / linked;
    }
    return path.string();
}

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
};

struct RunInputs {
    int scopes = 0;
    std::vector<FileIdentity> files;
};

RunInputs& runInputs() {
    static RunInputs inputs;
    return inputs;
}

std::string errnoText(int error) { return std::strerror(error); }

}  // namespace

// The file's buffer: bytes go to the descriptor in large blocks; the first
// failure is kept (errno) and later bytes are dropped.
class OutputFile::Buffer : public std::streambuf {
public:
    // The bytes are left unset (no page of the buffer is touched before it is written).
    explicit Buffer(int descriptor) : descriptor_(descriptor), data_(new char[kBufferBytes]) {
        setp(data_.get(), data_.get() + kBufferBytes);
    }
    int error() const { return error_; }
    bool drain() {
        const char* next = pbase();
        std::size_t left = static_cast<std::size_t>(pptr() - pbase());
        // write may take only part of the block, so the loop resumes after the bytes written and
        // retries when a signal interrupts it. A zero-byte write counts as EIO. Once error_ is set
        // the loop no longer runs, so later blocks are dropped.
        while (left > 0 && error_ == 0) {
            const ssize_t written = ::write(descriptor_, next, left);
            if (written < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
            } else if (written == 0) {
                error_ = EIO;
            } else {
                next += written;
                left -= static_cast<std::size_t>(written);
            }
        }
        setp(data_.get(), data_.get() + kBufferBytes);
        return error_ == 0;
    }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    int descriptor_;
    std::unique_ptr<char[]> data_;
    int error_ = 0;
};

std::string outputFailureMessage(std::string_view what, const OutputFailure& failure) {
    switch (failure.fault) {
        case OutputFault::RunInput:
            return "Error: the " + std::string(what) + " \"" + failure.fileName + "\" is an input of this run (" +
                   failure.reason + "); it is not overwritten.";
        case OutputFault::NotAFile:
            return "Error: cannot write the " + std::string(what) + " \"" + failure.fileName + "\": it is a folder.";
        case OutputFault::Create:
            return "Error: cannot create the " + std::string(what) + " \"" + failure.fileName + "\": " +
                   failure.reason + ".";
        case OutputFault::Write:
        default:
            return "Error: cannot write the " + std::string(what) + " \"" + failure.fileName + "\": " +
                   failure.reason + "; the previous file, if any, is kept.";
    }
}

OutputFile::OutputFile(std::string_view fileName, std::string_view what, OutputFailureHandler onFailure)
    : name_(trimTrailingBlanks(fileName)), what_(what), onFailure_(std::move(onFailure)) {}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::isOpen() const { return descriptor_ >= 0; }

void OutputFile::fail(OutputFault fault, const std::string& reason) {
    // The sibling is removed before the handler runs and the message is written.
    abandon();
    const OutputFailure failure{fault, name_, reason};
    if (onFailure_) onFailure_(failure);
    const std::string message = outputFailureMessage(what_, failure);
    writeText(message);
    stopRun(kExitRunError, message);
}

void OutputFile::open() {
    if (isOpen()) return;
    committed_ = false;
    target_ = followLinks(name_);
    struct stat status {};
    const bool exists = ::stat(target_.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) fail(OutputFault::NotAFile, "a folder");
    const std::string input = runInputMatching(target_);
    // runInputMatching compares by device and inode, so a hard link or another name of an input is
    // caught. The reason differs when the recorded name is exactly the one given.
    if (!input.empty()) fail(OutputFault::RunInput, input == name_ ? "read by it" : "the same file as " + input);
    // An existing target that is not a regular file, such as a device or a pipe, is opened and
    // written in place, without a sibling.
    const bool direct = exists && !S_ISREG(status.st_mode);
    if (direct) {
        descriptor_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    } else {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
            // The pid and a per-process counter make the name differ between processes and calls.
            // With O_EXCL an existing name fails with EEXIST and moves on to the next of up to 100
            // attempts. Any other error ends the attempts.
            temporary_ = target_ + ".part" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
            descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor_ < 0 && errno != EEXIST) break;
        }
        // The replacement gets the permission bits of the file it replaces. A new file keeps 0666
        // minus the umask.
        if (descriptor_ >= 0 && exists) ::fchmod(descriptor_, status.st_mode & 07777);
    }
    if (descriptor_ < 0) {
        const int error = errno;
        temporary_.clear();  // nothing was created
        fail(OutputFault::Create, errnoText(error));
    }
    buffer_ = std::make_unique<Buffer>(descriptor_);
    stream_ = std::make_unique<std::ostream>(buffer_.get());
}

void OutputFile::checkWritten() {
    if (buffer_ && buffer_->error() != 0) fail(OutputFault::Write, errnoText(buffer_->error()));
}

void OutputFile::write(std::string_view text) {
    if (!isOpen()) open();
    // Bytes stay in the buffer until it fills, so a write error is often reported by a later write
    // or by commit.
    buffer_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
    checkWritten();
}

void OutputFile::writeLine(std::string_view line) {
    if (!isOpen()) open();
    buffer_->sputn(line.data(), static_cast<std::streamsize>(line.size()));
    buffer_->sputc('\n');
    checkWritten();
}

std::ostream& OutputFile::stream() {
    if (!isOpen()) open();
    return *stream_;
}

void OutputFile::commit() {
    if (!isOpen()) open();
    // drain pushes out the last bytes, and checkWritten then reports any error it met.
    buffer_->drain();
    checkWritten();
    // Catches failures of formatted writes through stream(), which set badbit rather than the
    // buffer's error.
    if (stream_->bad()) fail(OutputFault::Write, "a formatted write failed");
    const int descriptor = descriptor_;
    // descriptor_ is cleared before close, so the abandon inside fail does not close the
    // descriptor a second time.
    descriptor_ = -1;
    if (::close(descriptor) != 0) {
        const int error = errno;
        fail(OutputFault::Write, errnoText(error));
    }
    if (!temporary_.empty()) {
        // With a sibling, the rename comes only after a successful close, so the previous file
        // stays until the new one is complete.
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            const int error = errno;
            fail(OutputFault::Write, errnoText(error));
        }
        temporary_.clear();
    }
    stream_.reset();
    buffer_.reset();
    committed_ = true;
}

void OutputFile::abandon() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    stream_.reset();
    buffer_.reset();
}

void writeWholeFile(std::string_view fileName, std::string_view content, std::string_view what,
                    OutputFailureHandler onFailure) {
    OutputFile file(fileName, what, std::move(onFailure));
    file.write(content);
    file.commit();
}

RunInputScope::RunInputScope() { ++runInputs().scopes; }

RunInputScope::~RunInputScope() {
    RunInputs& inputs = runInputs();
    // The list lives while any scope exists. It empties when the outermost scope ends, and the
    // count is clamped at zero.
    if (--inputs.scopes <= 0) {
        inputs.scopes = 0;
        inputs.files.clear();
    }
}

void noteRunInput(std::string_view fileName) {
    RunInputs& inputs = runInputs();
    // Nothing is recorded outside every scope. Missing files and folders are skipped, and a file
    // already recorded under another name keeps its first name.
    if (inputs.scopes == 0) return;
    const std::string name(trimTrailingBlanks(fileName));
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return;
    for (const FileIdentity& file : inputs.files) {
        if (file.device == status.st_dev && file.inode == status.st_ino) return;
    }
    inputs.files.push_back({status.st_dev, status.st_ino, name});
}

std::string runInputMatching(std::string_view fileName) {
    const RunInputs& inputs = runInputs();
    if (inputs.scopes == 0 || inputs.files.empty()) return {};
    const std::string name(trimTrailingBlanks(fileName));
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) return {};
    for (const FileIdentity& file : inputs.files) {
        if (file.device == status.st_dev && file.inode == status.st_ino) return file.name;
    }
    return {};
}

}  // namespace navlo
