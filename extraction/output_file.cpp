#include "extraction/output_file.h"

OutputFile openEntryOutput(std::string_view name, const platform::FileIdentity& archive) {
    return OutputFile(platform::openOutputFile(name, archive));
}

bool writeAndClose(OutputFile& file, const unsigned char* bytes, std::uint64_t length) {
    // Unbuffered, the entry goes out in one write; through the stream's buffer
    // it would take two or more.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    const auto count = static_cast<std::size_t>(length);
    const bool written = count == 0 || std::fwrite(bytes, 1, count, file.get()) == count;
    return std::fclose(file.release()) == 0 && written;
}
