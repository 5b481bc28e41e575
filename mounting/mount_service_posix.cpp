// The mount through libfuse's low-level interface. Inode numbers name a
// generation and a node of its tree (see mount_generation.h), so that
// nothing is kept per inode. A generation never changes, so the kernel is
// told to keep every name, attribute, listing and page for the mount's life;
// when a layer is replaced, what it keeps of the root is dropped, and every
// path leads to the new generation's inodes, whose pages it never had; the
// old generation lives on while the kernel holds its inodes. An archive
// rewritten in place has no old bytes to keep: what the kernel holds of the
// files it served is dropped as soon as the change is seen.
// The listings bring the attributes along, so that walking the tree costs
// one request per folder.
#define FUSE_USE_VERSION 312

#include "mounting/mount_service.h"

#include <dirent.h>
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>

#include "mounting/file_prefetch.h"
#include "mounting/layer_follow.h"
#include "mounting/mount_generation.h"

namespace {

// A year: nothing in a generation goes stale; a replacement is told to the kernel.
constexpr double kKeepSeconds = 365.0 * 24 * 3600;
constexpr char kMountOptions[] = "ro,fsname=kdat,subtype=kdat,default_permissions";
// A changed archive is served within half a second of standing still (alike at
// two looks in a row), a rename too; a rewrite in place fails its reads within
// a quarter of one, when no read saw it first.
constexpr auto kLookEvery = std::chrono::milliseconds(250);

// A file open: the generation it was opened in stays alive, and its bytes
// with it, until it is released. A folder layer's file is open on the
// folder's file itself, read as it is when read.
struct OpenFile {
    OpenFile(std::shared_ptr<MountGeneration> generation, NodeIndex node, int descriptor)
        : generation(std::move(generation)), node(node), descriptor(descriptor) {}
    ~OpenFile() {
        if (descriptor >= 0) close(descriptor);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    std::shared_ptr<MountGeneration> generation;
    NodeIndex node;
    int descriptor;
};

// The files open now, so that those the kernel never released are let go of
// once the mount ends.
class OpenFiles {
public:
    OpenFile* add(std::shared_ptr<MountGeneration> generation, NodeIndex node, int descriptor) {
        auto file = std::make_unique<OpenFile>(std::move(generation), node, descriptor);
        OpenFile* const key = file.get();
        const std::lock_guard<std::mutex> lock(inUse_);
        files_.emplace(key, std::move(file));
        return key;
    }
    // The generation it pinned goes, when nothing else pins it, once the lock is let go of.
    void release(OpenFile* file) {
        std::unique_ptr<OpenFile> gone;
        const std::lock_guard<std::mutex> lock(inUse_);
        if (const auto found = files_.find(file); found != files_.end()) {
            gone = std::move(found->second);
            files_.erase(found);
        }
    }
    void releaseAll() {
        const std::lock_guard<std::mutex> lock(inUse_);
        files_.clear();
    }

private:
    std::mutex inUse_;
    std::unordered_map<OpenFile*, std::unique_ptr<OpenFile>> files_;
};

struct Served {
    Served(const MountRequest& request, const MountCallbacks& told)
        : generations(request.limits,
                      [this](std::uint32_t generation, NodeIndex node, const unsigned char* bytes, std::size_t length) {
                          storeInKernel(inodeOf(generation, node), bytes, length);
                      }),
          callbacks(told), owner(getuid()), group(getgid()) {}

    void storeInKernel(fuse_ino_t inode, const unsigned char* bytes, std::size_t length);

    std::atomic<fuse_session*> session{nullptr};
    MountGenerations generations;
    OpenFiles openFiles;
    const MountCallbacks& callbacks;
    uid_t owner;
    gid_t group;
    // Set once, at the start, before any other request (on whichever thread
    // takes it): whether the kernel opens files, and folders, without
    // asking, keeping their pages and listings.
    std::atomic<bool> opensWithoutAsking{false};
    std::atomic<bool> opensFoldersWithoutAsking{false};
};

// A file read ahead goes straight into the kernel's cache of its pages, so
// that reading it costs no request at all.
void Served::storeInKernel(fuse_ino_t inode, const unsigned char* bytes, std::size_t length) {
    fuse_session* to = session.load();
    if (!to || length == 0) return;
    fuse_bufvec data = FUSE_BUFVEC_INIT(length);
    data.buf[0].mem = const_cast<unsigned char*>(bytes);
    fuse_lowlevel_notify_store(to, inode, 0, &data, FUSE_BUF_NO_SPLICE);
}

Served& servedBy(fuse_req_t request) {
    return *static_cast<Served*>(fuse_req_userdata(request));
}

// A node of a generation still alive, as an inode number the kernel had from us names it.
struct Resolved {
    std::shared_ptr<MountGeneration> generation;
    NodeIndex index = kRootNode;

    explicit operator bool() const { return generation != nullptr; }
    const TreeNode& node() const { return generation->tree().node(index); }
};

Resolved resolve(const Served& served, fuse_ino_t inode) {
    const InodePlace place = inodePlace(inode);
    std::shared_ptr<MountGeneration> generation = served.generations.generationOf(place);
    if (!generation) return {};
    const std::optional<NodeIndex> node = generation->nodeAt(place);
    return {std::move(generation), *node};
}

// On this host a stamp's time is in nanoseconds since the epoch.
struct timespec timeOf(const platform::FileStamp& stamp) {
    constexpr std::int64_t kBillion = 1000000000;
    struct timespec time = {};
    time.tv_sec = static_cast<time_t>(stamp.modified / kBillion);
    time.tv_nsec = static_cast<long>(stamp.modified % kBillion);
    return time;
}

struct stat attributesOf(const Served& served, const MountGeneration& generation, NodeIndex index) {
    const FileTree& tree = generation.tree();
    const TreeNode& node = tree.node(index);
    struct stat attributes = {};
    attributes.st_ino = inodeOf(generation.number(), index);
    attributes.st_mode = node.folder ? (S_IFDIR | 0555) : (S_IFREG | 0444);
    attributes.st_nlink = node.folder ? 2 : 1;
    attributes.st_uid = served.owner;
    attributes.st_gid = served.group;
    attributes.st_size = static_cast<off_t>(tree.sizeOf(node));
    attributes.st_blksize = 4096;
    attributes.st_blocks = static_cast<blkcnt_t>((tree.sizeOf(node) + 511) / 512);
    const struct timespec time = timeOf(node.folder ? generation.time() : generation.sourceOf(index).stamp);
    attributes.st_atim = time;
    attributes.st_mtim = time;
    attributes.st_ctim = time;
    return attributes;
}

fuse_entry_param entryOf(const Served& served, const MountGeneration& generation, NodeIndex index) {
    fuse_entry_param entry = {};
    entry.ino = inodeOf(generation.number(), index);
    entry.attr = attributesOf(served, generation, index);
    entry.attr_timeout = kKeepSeconds;
    entry.entry_timeout = kKeepSeconds;
    return entry;
}

// A folder layer's file is opened on the folder's file when it is opened
// through the mount, so that it reads the file it opened; archives alone
// need no open at all: a file open keeps its inode, and with it the
// generation it reads from (see forget).
bool servesFolderLayer(const MountGeneration& generation) {
    const auto& layers = generation.stack().layers();
    return std::any_of(layers.begin(), layers.end(), [](const auto& layer) { return layer->kind() == LayerKind::folder; });
}

void onInit(void* data, fuse_conn_info* connection) {
    // Always with attributes: `find` and `du` then never ask for them one by one.
    connection->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
    Served& served = *static_cast<Served*>(data);
    served.opensWithoutAsking = (connection->capable & FUSE_CAP_NO_OPEN_SUPPORT) != 0 &&
                                !servesFolderLayer(*served.generations.current());
    served.opensFoldersWithoutAsking = (connection->capable & FUSE_CAP_NO_OPENDIR_SUPPORT) != 0;
}

// A folder of a generation gone knows no names any more.
void onLookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
    const Served& served = servedBy(request);
    const Resolved folder = resolve(served, parent);
    if (!folder) return static_cast<void>(fuse_reply_err(request, ENOENT));
    const auto found = folder.generation->tree().child(folder.index, name);
    if (found) {
        const fuse_entry_param entry = entryOf(served, *folder.generation, *found);
        folder.generation->lookedUp();
        return static_cast<void>(fuse_reply_entry(request, &entry));
    }
    // A name that is not there stays not there: the kernel may remember that
    // too, until a replacement drops it.
    fuse_entry_param missing = {};
    missing.entry_timeout = kKeepSeconds;
    fuse_reply_entry(request, &missing);
}

void onGetattr(fuse_req_t request, fuse_ino_t inode, fuse_file_info*) {
    const Served& served = servedBy(request);
    const Resolved found = resolve(served, inode);
    if (!found) return static_cast<void>(fuse_reply_err(request, ESTALE));
    const struct stat attributes = attributesOf(served, *found.generation, found.index);
    fuse_reply_attr(request, &attributes, kKeepSeconds);
}

// Where the kernel can, it opens folders by itself from the first ENOSYS
// on: a walk over many folders then costs no round trip per folder, and
// what it keeps is kept as asked for here.
void onOpendir(fuse_req_t request, fuse_ino_t inode, fuse_file_info* file) {
    const Served& served = servedBy(request);
    if (served.opensFoldersWithoutAsking) return static_cast<void>(fuse_reply_err(request, ENOSYS));
    const Resolved found = resolve(served, inode);
    if (!found) return static_cast<void>(fuse_reply_err(request, ESTALE));
    if (!found.node().folder) return static_cast<void>(fuse_reply_err(request, ENOTDIR));
    file->cache_readdir = 1;
    file->keep_cache = 1;
    fuse_reply_open(request, file);
}

// Listing positions: 0 is ".", 1 is "..", 2 on the folder's children in order.
void listFolder(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t from, bool plus) {
    const Served& served = servedBy(request);
    const Resolved found = resolve(served, inode);
    if (!found) return static_cast<void>(fuse_reply_err(request, ESTALE));
    const TreeNode& node = found.node();
    if (!node.folder) return static_cast<void>(fuse_reply_err(request, ENOTDIR));
    const MountGeneration& generation = *found.generation;
    const FileTree& tree = generation.tree();
    const std::uint64_t end = std::uint64_t{node.count} + 2;
    // Filled entry by entry before it is sent: left uninitialised.
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[size > 0 ? size : 1]);
    if (!buffer) return static_cast<void>(fuse_reply_err(request, ENOMEM));
    std::size_t used = 0;
    std::uint64_t lookups = 0;  // each entry of a listing with attributes but "." and ".." is one
    for (std::uint64_t at = from < 0 ? 0 : static_cast<std::uint64_t>(from); at < end; ++at) {
        const NodeIndex shown = at == 0 ? found.index : at == 1 ? node.parent : static_cast<NodeIndex>(node.first + at - 2);
        const std::string name = at == 0 ? "." : at == 1 ? ".." : std::string(tree.nameOf(tree.node(shown)));
        const auto next = static_cast<off_t>(at + 1);
        std::size_t needed = 0;
        if (plus) {
            const fuse_entry_param entry = entryOf(served, generation, shown);
            needed = fuse_add_direntry_plus(request, buffer.get() + used, size - used, name.c_str(), &entry, next);
        } else {
            const struct stat attributes = attributesOf(served, generation, shown);
            needed = fuse_add_direntry(request, buffer.get() + used, size - used, name.c_str(), &attributes, next);
        }
        if (needed > size - used) break;
        used += needed;
        if (plus && at >= 2) ++lookups;
    }
    found.generation->lookedUp(lookups);
    fuse_reply_buf(request, buffer.get(), used);
}

void onReaddir(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t from, fuse_file_info*) {
    listFolder(request, inode, size, from, false);
}

void onReaddirplus(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t from, fuse_file_info*) {
    listFolder(request, inode, size, from, true);
}

// Where the kernel can, and no folder layer is served, it opens files by
// itself from the first ENOSYS on, keeping their pages: reading a file then
// costs no round trip to open and release it. Otherwise the open file pins
// its generation, so that it reads the bytes it was opened with, and a
// folder layer's file is opened then.
void onOpen(fuse_req_t request, fuse_ino_t inode, fuse_file_info* file) {
    Served& served = servedBy(request);
    if (served.opensWithoutAsking) return static_cast<void>(fuse_reply_err(request, ENOSYS));
    Resolved found = resolve(served, inode);
    if (!found) return static_cast<void>(fuse_reply_err(request, ESTALE));
    if (found.node().folder) return static_cast<void>(fuse_reply_err(request, EISDIR));
    if ((file->flags & O_ACCMODE) != O_RDONLY) return static_cast<void>(fuse_reply_err(request, EROFS));
    int descriptor = -1;
    if (const std::string* hostPath = found.generation->sourceOf(found.index).hostPath) {
        descriptor = open(hostPath->c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) return static_cast<void>(fuse_reply_err(request, errno));
    }
    OpenFile* opened = served.openFiles.add(std::move(found.generation), found.index, descriptor);
    file->fh = reinterpret_cast<std::uintptr_t>(opened);
    file->keep_cache = 1;
    // An open the caller gave up on is never released.
    if (fuse_reply_open(request, file) != 0) served.openFiles.release(opened);
}

void onRelease(fuse_req_t request, fuse_ino_t, fuse_file_info* file) {
    servedBy(request).openFiles.release(reinterpret_cast<OpenFile*>(static_cast<std::uintptr_t>(file->fh)));
    fuse_reply_err(request, 0);
}

// The kernel lets go of inodes it had from lookups and listings: a retired
// generation it holds none of any more, and no open file pins, goes.
void onForget(fuse_req_t request, fuse_ino_t inode, std::uint64_t count) {
    servedBy(request).generations.forget(inodePlace(inode), count);
    fuse_reply_none(request);
}

void onForgetMulti(fuse_req_t request, std::size_t count, fuse_forget_data* forgets) {
    Served& served = servedBy(request);
    for (std::size_t i = 0; i < count; ++i) served.generations.forget(inodePlace(forgets[i].ino), forgets[i].nlookup);
    fuse_reply_none(request);
}

void tellBroken(Served& served, ServedArchive& archive, std::int32_t entry, const std::string& reason) {
    if (archive.firstFailure(entry) && served.callbacks.entryBroken)
        served.callbacks.entryBroken(archive.path, archive.archive, entry, reason);
}

void tellChanged(Served& served, ServedArchive& archive) {
    if (archive.firstChange() && served.callbacks.archiveChanged) served.callbacks.archiveChanged(archive.path);
}

// Each thread of the loop keeps the buffer of its largest read: a fresh one
// per request would cost its pages' faults each time.
unsigned char* readBuffer(std::size_t size) {
    thread_local std::unique_ptr<unsigned char[]> buffer;
    thread_local std::size_t capacity = 0;
    if (size > capacity || !buffer) {
        buffer.reset(new (std::nothrow) unsigned char[size > 0 ? size : 1]);
        capacity = buffer ? size : 0;
    }
    return buffer.get();
}

// A folder layer's file read from where it lies, as it is now.
void readFolderFile(fuse_req_t request, int descriptor, std::size_t size, off_t from) {
    unsigned char* buffer = readBuffer(size);
    if (!buffer) return static_cast<void>(fuse_reply_err(request, ENOMEM));
    const ssize_t got = pread(descriptor, buffer, size, from);
    if (got < 0) return static_cast<void>(fuse_reply_err(request, errno));
    fuse_reply_buf(request, reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
}

// A folder layer's file, when the kernel opens files without asking: a
// layer that was an archive when mounted came to be a folder.
void readFolderFileAt(fuse_req_t request, const std::string& hostPath, std::size_t size, off_t from) {
    const int descriptor = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return static_cast<void>(fuse_reply_err(request, errno));
    readFolderFile(request, descriptor, size, from);
    close(descriptor);
}

void readEntry(fuse_req_t request, MountGeneration& generation, NodeIndex node, const FileSource& source,
               std::size_t size, off_t from) {
    Served& served = servedBy(request);
    ServedArchive& archive = *source.archive;
    if (from == 0) generation.prefetcher().started(node);
    unsigned char* buffer = readBuffer(size);
    if (!buffer) return static_cast<void>(fuse_reply_err(request, ENOMEM));
    SpanRead read;
    try {
        read = archive.reader.read(source.entry, static_cast<std::uint64_t>(from), buffer, size);
    } catch (const std::bad_alloc&) {
        read.outcome = SpanOutcome::notEnoughMemory;
    }
    switch (read.outcome) {
    case SpanOutcome::read: fuse_reply_buf(request, reinterpret_cast<const char*>(buffer), read.length); return;
    case SpanOutcome::entryBroken: tellBroken(served, archive, source.entry, read.reason); break;
    case SpanOutcome::archiveChanged: tellChanged(served, archive); break;
    case SpanOutcome::notEnoughMemory: fuse_reply_err(request, ENOMEM); return;
    }
    fuse_reply_err(request, EIO);
}

// Reads come with the file opened, or, where the kernel opens files without
// asking, with its inode alone.
void onRead(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t from, fuse_file_info* file) {
    if (from < 0) return static_cast<void>(fuse_reply_err(request, EINVAL));
    if (const auto* opened = reinterpret_cast<const OpenFile*>(static_cast<std::uintptr_t>(file->fh))) {
        if (opened->descriptor >= 0) return readFolderFile(request, opened->descriptor, size, from);
        MountGeneration& generation = *opened->generation;
        return readEntry(request, generation, opened->node, generation.sourceOf(opened->node), size, from);
    }
    const Resolved found = resolve(servedBy(request), inode);
    if (!found) return static_cast<void>(fuse_reply_err(request, ESTALE));
    if (found.node().folder) return static_cast<void>(fuse_reply_err(request, EISDIR));
    const FileSource source = found.generation->sourceOf(found.index);
    if (source.hostPath) return readFolderFileAt(request, *source.hostPath, size, from);
    readEntry(request, *found.generation, found.index, source, size, from);
}

fuse_lowlevel_ops operations() {
    fuse_lowlevel_ops ops = {};
    ops.init = onInit;
    ops.lookup = onLookup;
    ops.getattr = onGetattr;
    ops.opendir = onOpendir;
    ops.readdir = onReaddir;
    ops.readdirplus = onReaddirplus;
    ops.open = onOpen;
    ops.release = onRelease;
    ops.forget = onForget;
    ops.forget_multi = onForgetMulti;
    ops.read = onRead;
    return ops;
}

// What the kernel keeps of the root is dropped: its attributes, its
// listing, and each name in it, the old generation's and the new one's (a
// name looked up and missing is kept as missing), so that every path is
// looked up again and reaches the new generation. Called off the loop's
// threads: the kernel waits for lookups under way in the root, which those
// threads answer.
void dropReplaced(fuse_session* session, const MountGeneration& replaced, const MountGeneration& current) {
    fuse_lowlevel_notify_inval_inode(session, kRootInode, 0, 0);
    for (const MountGeneration* generation : {&replaced, &current}) {
        const FileTree& tree = generation->tree();
        const TreeNode& root = tree.node(kRootNode);
        for (NodeIndex child = root.first; child < root.first + root.count; ++child) {
            const std::string_view name = tree.nameOf(tree.node(child));
            fuse_lowlevel_notify_inval_entry(session, kRootInode, name.data(), name.size());
        }
    }
}

// What the kernel keeps of the files an archive rewritten in place served,
// their pages and attributes, is dropped, so that a file open before reads
// through to the mount, and fails, rather than give the old pages. Called off
// the loop's threads: the kernel waits for reads under way of those pages.
void dropRewritten(fuse_session* session, const MountGeneration& generation, std::uint32_t layer) {
    generation.forEachFileFrom(layer, [&](NodeIndex node) {
        fuse_lowlevel_notify_inval_inode(session, inodeOf(generation.number(), node), 0, 0);
    });
}

FollowHooks followHooks(Served& served) {
    FollowHooks hooks;
    hooks.swapped = [&served](const MountGeneration& replaced, const MountGeneration& current,
                              const std::vector<std::string>& replacedArchives) {
        if (fuse_session* session = served.session.load()) dropReplaced(session, replaced, current);
        if (!served.callbacks.replaced) return;
        for (const std::string& path : replacedArchives) served.callbacks.replaced(path);
    };
    hooks.rewritten = [&served](MountGeneration& generation, std::uint32_t layer) {
        tellChanged(served, *generation.archiveLayer(layer));
        if (fuse_session* session = served.session.load()) dropRewritten(session, generation, layer);
    };
    hooks.unusable = [&served](const std::string& path, ReplacementTrouble trouble, bool bytesGone) {
        if (served.callbacks.replacementUnusable) served.callbacks.replacementUnusable(path, trouble, bytesGone);
    };
    return hooks;
}

// libfuse's own messages: the last is kept, as the reason for a mount that failed.
std::mutex libraryMessageInUse;
std::string lastLibraryMessage;

__attribute__((format(printf, 2, 0))) void keepLibraryMessage(enum fuse_log_level, const char* format,
                                                            va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    if (message.starts_with("fuse: ")) message.erase(0, 6);
    const std::lock_guard<std::mutex> lock(libraryMessageInUse);
    lastLibraryMessage = std::move(message);
}

std::string libraryReason(const char* otherwise) {
    const std::lock_guard<std::mutex> lock(libraryMessageInUse);
    return lastLibraryMessage.empty() ? otherwise : lastLibraryMessage;
}

enum class MountTop { none, fuse, fuseAbandoned };

// A folder on another device than its parent's is the top of a mount; one
// of FUSE's is one to take down first. Any other mount, empty, may take a
// mount over it as before. A FUSE mount whose server has ended answers
// nothing but what the kernel kept: the root's attributes, once a file in
// it was read, so that stat() succeeds and statfs() finds no one.
MountTop fuseMountTop(const std::string& path, const struct stat& status) {
    constexpr long kFuseMagic = 0x65735546;
    struct stat parent;
    if (stat((path + "/..").c_str(), &parent) != 0 || parent.st_dev == status.st_dev) return MountTop::none;
    struct statfs fileSystem;
    if (statfs(path.c_str(), &fileSystem) != 0) return errno == ENOTCONN ? MountTop::fuseAbandoned : MountTop::none;
    return static_cast<long>(fileSystem.f_type) == kFuseMagic ? MountTop::fuse : MountTop::none;
}

// Empty when the folder `path` is; otherwise why it cannot take a mount.
std::string emptinessProblem(const std::string& path) {
    DIR* folder = opendir(path.c_str());
    if (!folder) return std::strerror(errno);
    bool empty = true;
    while (const dirent* item = readdir(folder)) {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) empty = false;
    }
    closedir(folder);
    return empty ? std::string() : "the folder is not empty";
}

// What stops a mount on `path` before FUSE is asked; nothing when nothing.
// A FUSE mount whose server has ended cannot even be looked at, unless the
// kernel kept its root's attributes.
std::optional<MountResult> mountPointProblem(const std::string& path) {
    using Problem = MountResult;
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        if (errno == ENOTCONN) return Problem{MountOutcome::abandonedMount, {}};
        return Problem{MountOutcome::badMountPoint, errno == ENOENT ? "no such folder" : std::strerror(errno)};
    }
    if (!S_ISDIR(status.st_mode)) return Problem{MountOutcome::badMountPoint, "not a folder"};
    switch (fuseMountTop(path, status)) {
    case MountTop::none: break;
    case MountTop::fuse: return Problem{MountOutcome::alreadyMounted, {}};
    case MountTop::fuseAbandoned: return Problem{MountOutcome::abandonedMount, {}};
    }
    if (std::string problem = emptinessProblem(path); !problem.empty())
        return Problem{MountOutcome::badMountPoint, std::move(problem)};
    return std::nullopt;
}

struct SessionEnd {
    void operator()(fuse_session* session) const { fuse_session_destroy(session); }
};
using Session = std::unique_ptr<fuse_session, SessionEnd>;

// Serves until the session ends: unmounted, or interrupted by a signal.
// The watcher starts here, in the process that serves, after any fork. The
// files read ahead and the replacements are told to the session's device:
// the watcher and the workers end before it is closed.
void serve(fuse_session* session, Served& served, const MountRequest& request) {
    fuse_set_signal_handlers(session);
    LayerFollower follower(served.generations, request.names, request.order, followHooks(served));
    PeriodicLook watcher(kLookEvery, [&follower] { follower.look(); });
    fuse_loop_config* config = fuse_loop_cfg_create();
    fuse_loop_cfg_set_clone_fd(config, 0);
    fuse_session_loop_mt(session, config);
    fuse_loop_cfg_destroy(config);
    watcher.stop();
    served.generations.stopAll();
    served.openFiles.releaseAll();
    fuse_remove_signal_handlers(session);
    fuse_session_unmount(session);
}

}  // namespace

std::string mountingUnavailable() {
    return {};
}

// The mount point as libfuse is to take it: absolute, as it unmounts by the
// path it mounted on, and a server in the background serves from the root
// folder, where a relative path names another folder, or none.
std::string absoluteMountPoint(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string absolute(resolved);
    std::free(resolved);
    return absolute;
}

MountResult serveMount(const MountRequest& request, const MountCallbacks& callbacks) {
    if (access("/dev/fuse", F_OK) != 0) return {MountOutcome::cannotMount, "FUSE is not available (no /dev/fuse)"};
    if (std::optional<MountResult> problem = mountPointProblem(request.mountPoint)) return *std::move(problem);
    const std::string mountPoint = absoluteMountPoint(request.mountPoint);
    fuse_set_log_func(keepLibraryMessage);
    Served served(request, callbacks);
    served.generations.makeCurrent(borrowedStack(request.stack));
    const char* arguments[] = {"kdat", "-o", kMountOptions, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(arguments));
    const fuse_lowlevel_ops ops = operations();
    Session session(fuse_session_new(&args, &ops, sizeof ops, &served));
    fuse_opt_free_args(&args);
    if (!session) return {MountOutcome::cannotMount, libraryReason("FUSE refused the session")};
    served.session = session.get();
    if (fuse_session_mount(session.get(), mountPoint.c_str()) != 0)
        return {MountOutcome::cannotMount, libraryReason("FUSE refused the mount")};
    switch (callbacks.mounted ? callbacks.mounted() : ServingRole::serve) {
    case ServingRole::serve: serve(session.get(), served, request); return {MountOutcome::served, {}};
    case ServingRole::giveUp: break;
    }
    fuse_session_unmount(session.get());
    return {MountOutcome::cannotMount, "the server could not start"};
}
