#include "util/SafeFileWriting.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvadine
{
namespace
{
constexpr int temporaryNameDigits = 12;

// A fresh hidden name beside the file: ".<name>.<12 hex digits>.tmp". Hidden,
// so no file chooser offers it as a document; the ".tmp" end, so nothing
// takes it for one.
juce::String temporaryFileName (const juce::String& fileName)
{
    thread_local std::mt19937_64 generator { std::random_device{}() ^ static_cast<std::uint64_t> (::getpid()) };
    const auto random = generator() & ((std::uint64_t { 1 } << (4 * temporaryNameDigits)) - 1);
    return "." + fileName + "." + juce::String::toHexString (static_cast<juce::int64> (random)).paddedLeft ('0', temporaryNameDigits) + ".tmp";
}

// The file a path finally names: symbolic links followed (relative ones from
// the link's folder), at most 40 of them as the system allows.
juce::File linkTarget (const juce::File& file)
{
    auto current = file;

    for (int i = 0; i < 40; ++i)
    {
        char buffer[4096];
        const auto length = ::readlink (current.getFullPathName().toRawUTF8(), buffer, sizeof (buffer) - 1);

        if (length < 0)
            break;

        const auto target = juce::String::fromUTF8 (buffer, static_cast<int> (length));
        current = juce::File::isAbsolutePath (target) ? juce::File (target)
                                                      : current.getParentDirectory().getChildFile (target);
    }

    return current;
}

// An output stream into an open file descriptor that records the system's
// reason for the first failed write.
class DescriptorOutputStream final : public juce::OutputStream
{
public:
    explicit DescriptorOutputStream (int fileDescriptor) : descriptor (fileDescriptor) {}

    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        if (error != 0)
            return false;

        auto* bytes = static_cast<const char*> (data);

        while (numBytes > 0)
        {
            const auto written = ::write (descriptor, bytes, numBytes);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                error = errno;
                return false;
            }

            bytes += written;
            numBytes -= static_cast<size_t> (written);
            position += written;
        }

        return true;
    }

    int error = 0;

private:
    int descriptor;
    juce::int64 position = 0;
};
} // namespace

juce::Result writeFileSafely (const juce::File& file, const std::function<bool (juce::OutputStream&)>& writeContent)
{
    const auto failure = [&file] (int error)
    {
        return juce::Result::fail (file.getFullPathName() + ": " + juce::String (std::strerror (error)));
    };

    if (! juce::File::isAbsolutePath (file.getFullPathName()))
        return failure (ENOENT);

    const auto target = linkTarget (file);
    struct stat existing {};
    const auto exists = ::stat (target.getFullPathName().toRawUTF8(), &existing) == 0;

    if (exists && ! S_ISREG (existing.st_mode))
        return failure (S_ISDIR (existing.st_mode) ? EISDIR : EINVAL);

    // The rename would replace a file that may not be written (the folder's
    // permission is all it asks for): such a file is left as it is. A file
    // with no write bit at all counts as read-only for the superuser too,
    // whom the system would let write anything.
    if (exists && ((existing.st_mode & 0222) == 0
                   || ::faccessat (AT_FDCWD, target.getFullPathName().toRawUTF8(), W_OK, AT_EACCESS) != 0))
        return failure (EACCES);

    const auto folder = target.getParentDirectory();
    juce::File temporary;
    int descriptor = -1;

    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt)
    {
        temporary = folder.getChildFile (temporaryFileName (target.getFileName()));
        descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor < 0 && errno != EEXIST)
            return failure (errno);
    }

    if (descriptor < 0)
        return failure (EEXIST);

    // From here on, every failure takes the temporary file away again.
    const auto abandon = [&] (int error)
    {
        if (descriptor >= 0)
            ::close (descriptor);

        ::unlink (temporary.getFullPathName().toRawUTF8());
        return failure (error);
    };

    if (exists)
    {
        // The file keeps what it was: its permission bits, and its owner
        // when the system lets us give it (it does not for other users' files).
        if (::fchmod (descriptor, existing.st_mode & 07777) != 0)
            return abandon (errno);

        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            (void) ::fchown (descriptor, existing.st_uid, existing.st_gid);
    }

    {
        DescriptorOutputStream stream (descriptor);
        const auto written = writeContent (stream);

        if (stream.error != 0)
            return abandon (stream.error);

        if (! written)
            return abandon (EIO);
    }

    if (::fsync (descriptor) != 0)
        return abandon (errno);

    const auto closed = ::close (descriptor);
    descriptor = -1;

    if (closed != 0)
        return abandon (errno);

    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return abandon (errno);

    // The rename is in the folder: synced too, so the new name survives a
    // power cut. The file itself is in place already, whatever this gives.
    const auto folderDescriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folderDescriptor >= 0)
    {
        (void) ::fsync (folderDescriptor);
        ::close (folderDescriptor);
    }

    return juce::Result::ok();
}

bool isTemporaryFileName (const juce::String& fileName)
{
    // "." + name + "." + 12 hexadecimal digits + ".tmp"
    constexpr int digits = temporaryNameDigits;
    const auto length = fileName.length();

    if (length < 1 + 1 + 1 + digits + 4 || ! fileName.startsWithChar ('.') || ! fileName.endsWith (".tmp"))
        return false;

    const auto random = fileName.substring (length - 4 - digits, length - 4);

    return fileName[length - 5 - digits] == '.'
        && random.containsOnly ("0123456789abcdef");
}

int removeTemporaryFiles (const juce::File& folder)
{
    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();

        // Only plain files: a link of that name is someone else's.
        if (isTemporaryFileName (file.getFileName()) && ! file.isSymbolicLink() && file.deleteFile())
            ++removed;
    }

    return removed;
}

int removeTemporaryFilesOf (const juce::File& file)
{
    if (! juce::File::isAbsolutePath (file.getFullPathName()))
        return 0;

    const auto target = linkTarget (file);
    const auto folder = target.getParentDirectory();
    const auto prefix = "." + target.getFileName() + ".";
    int removed = 0;

    if (! folder.isDirectory())
        return 0;

    // A name of this file's own temporary files: the prefix, then the
    // random part alone (the file's name may itself look like a longer one).
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto candidate = entry.getFile();
        const auto name = candidate.getFileName();

        if (name.startsWith (prefix) && name.length() == prefix.length() + temporaryNameDigits + 4
            && isTemporaryFileName (name) && ! candidate.isSymbolicLink() && candidate.deleteFile())
            ++removed;
    }

    return removed;
}
} // namespace corvadine
