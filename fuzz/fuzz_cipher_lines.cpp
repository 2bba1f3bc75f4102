// Differential fuzzer: arbitrary bytes, arriving in arbitrary read sizes, go through the
// text-file layer and cipherLines; the output bytes, the byte count, the progress after
// every line and whether the loop read to the end are compared with a small
// independent model of the line rules.
//
// Input layout: byte 0 = flags (bit 0: encipher, bit 1: no size known, bits 2-4: number
// of read sizes that follow); then that many read sizes (0: no cap); then the file.
#include "cipher/cipher_key.h"
#include "cipher/cipher_lines.h"
#include "fuzz/fuzz_support.h"
#include "textfile/fault_seam.h"
#include "textfile/sys_file.h"
#include "textfile/text_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using fuzzing::mismatch;

// What a run over one input should give, worked out from the whole input in memory, so the read
// sizes cannot influence it.
struct Model {
    std::string output;
    std::vector<std::int64_t> progress;
    long lines = 0;
    std::int64_t byteCount = 0;
    // Stopped at the end of the data, or at a 26 that is its last byte.
    bool toTheEnd = true;
};

// A line ends at CR, CR LF, a 26 or the end of the data; a lone LF is an ordinary byte of its line
// and is ciphered with it. Each line goes out with CR LF, the last one included: "a\rb" gives two
// lines and 6 bytes.
Model model(const std::string& input, bool encrypt, std::optional<std::int64_t> total) {
    Model result;
    std::int64_t count = 0;
    std::size_t at = 0;
    const auto n = input.size();
    // A 26 at the start of a line ends the loop with no further line, while one after other bytes
    // still lets that line out first.
    while (at < n && input[at] != 26) {
        std::string line;
        while (at < n && input[at] != '\r' && input[at] != 26)
            line += input[at++];
        if (at < n && input[at] == '\r') {
            ++at;
            if (at < n && input[at] == '\n')
                ++at;
        }
        for (char& c : line) {
            // Taken as unsigned, since a plain char above 127 may be negative; the + 256 below is
            // there because % keeps the sign of a negative left side.
            const int b = static_cast<unsigned char>(c);
            c = static_cast<char>(encrypt ? (b - velorn::CipherKey + 256) % 256
                                          : (b + velorn::CipherKey) % 256);
        }
        result.output += line + "\r\n";
        // Counts the bytes written, not read, so the progress can pass 100: the input "a" of size
        // 1 gives 3 bytes and 300 percent.
        count += static_cast<std::int64_t>(line.size()) + 2;
        ++result.lines;
        if (total && *total > 0)
            result.progress.push_back(count * 100 / *total);
    }
    result.byteCount = count;
    result.toTheEnd = at == n || at + 1 == n;
    return result;
}

struct Gauge : velorn::ProgressGauge {
    void setProgress(std::int64_t percent) override { given.push_back(percent); }
    std::vector<std::int64_t> given;
};

// Keeps the errors for the check after the run and answers questions with no or cancel, so that
// nothing waits for a user.
struct Silent : velorn::Messages {
    void showError(const std::string& text) override { errors.push_back(text); }
    bool askYesNo(const std::string&) override { return false; }
    velorn::Answer askYesNoCancel(const std::string&) override { return velorn::Answer::Cancel; }
    void showMessage(const std::string&) override {}
    std::vector<std::string> errors;
};

struct Turn : velorn::EventLoopTurn {
    void turn() override { ++turns; }
    long turns = 0;
};

// Gives a path prefix to which the caller adds ".in" and ".out". The process id keeps fuzzers that
// run side by side off each other's files.
std::string folder() {
    static const std::string name = [] {
        const char* shm = "/dev/shm";
        return std::string(access(shm, W_OK) == 0 ? shm : "/tmp") + "/velorn-fuzz-" +
               std::to_string(getpid());
    }();
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool encrypt = data[0] & 1;
    const bool noSize = data[0] & 2;
    // A first byte of 13 (binary 01101) means encipher, size known and 3 read sizes, so the file's
    // bytes start at index 4.
    const std::size_t splits = (data[0] >> 2) & 7;
    if (size < 1 + splits)
        return 0;
    std::vector<std::size_t> readSizes(data + 1, data + 1 + splits);
    const std::string input(reinterpret_cast<const char*>(data + 1 + splits), size - 1 - splits);

    const std::string inName = folder() + ".in";
    const std::string outName = folder() + ".out";
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before it is opened for reading below.
    std::ofstream(inName, std::ios::binary | std::ios::trunc)
        .write(input.data(), static_cast<std::streamsize>(input.size()));

    const std::optional<std::int64_t> total =
        noSize ? std::nullopt
               : std::optional<std::int64_t>(static_cast<std::int64_t>(input.size()));

    // Reset before and after the run, so that one input's read sizes do not carry over to the next
    // in the same process.
    velorn::sysfile::seam::reset();
    velorn::sysfile::seam::splitReads(readSizes);
    Gauge gauge;
    Silent messages;
    Turn turn;
    velorn::ErrorFlag errorFlag;
    velorn::LinesRead read;
    {
        velorn::TextFile in(inName);
        velorn::TextFile out(outName);
        in.openForReading();
        out.create();
        read = velorn::cipherLines(in, out, encrypt, total, "read", "write", errorFlag,
                                   {gauge, messages, turn});
        in.close();
        out.close();
    }
    velorn::sysfile::seam::reset();

    std::ifstream written(outName, std::ios::binary);
    const std::string output((std::istreambuf_iterator<char>(written)), {});
    const Model expected = model(input, encrypt, total);

    // Checked first, because mismatch() aborts: a reported failure is then named as such and not
    // as the difference in output it may cause.
    if (!messages.errors.empty() || errorFlag.isSet())
        mismatch("a failure was reported");
    if (output != expected.output)
        mismatch("output bytes");
    if (gauge.given != expected.progress)
        mismatch("progress");
    if (static_cast<std::int64_t>(output.size()) != expected.byteCount)
        mismatch("byte count");
    if (turn.turns != expected.lines)
        mismatch("one event-loop turn per line");
    if (!read.everyLineWhole || read.toTheEnd != expected.toTheEnd)
        mismatch("read to the end");
    // Reached only when all agrees; after a mismatch both files stay on disk.
    std::remove(inName.c_str());
    std::remove(outName.c_str());
    return 0;
}
