// The mount through libfuse's low-level interface: inode numbers are node
// indices plus one (the root is 1), so that nothing is kept per inode. The
// archive cannot change under a read-only mount, so the kernel is told to
// keep every name, attribute, listing and page for the mount's life, and the
// listings bring the attributes along, so that walking the tree costs one
// request per folder.
#define FUSE_USE_VERSION 312

#include "mounting/mount_service.h"

#include <dirent.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_set>

#include "mounting/file_prefetch.h"

namespace {

// A year: nothing in a read-only mount of an unchanging archive goes stale.
constexpr double kKeepSeconds = 365.0 * 24 * 3600;
constexpr char kMountOptions[] = "ro,fsname=kdat,subtype=kdat,default_permissions";

// Well within the cache, so that what is inflated ahead is still there when read.
PrefetchLimits prefetchLimitsFor(const SpanReaderLimits& limits) {
    PrefetchLimits prefetch;
    prefetch.bytesAhead = std::min(prefetch.bytesAhead, limits.cacheBytes / 4);
    return prefetch;
}

struct Served {
    Served(const MountRequest& request, const MountCallbacks& told, struct timespec archiveTime)
        : tree(request.tree), reader(request.archive, request.limits),
          prefetcher(request.tree, reader, prefetchLimitsFor(request.limits),
                     [this](NodeIndex node, const unsigned char* bytes, std::size_t length) {
                         storeInKernel(node, bytes, length);
                     }),
          callbacks(told), owner(getuid()),
          group(getgid()), time(archiveTime) {}

    void storeInKernel(NodeIndex node, const unsigned char* bytes, std::size_t length);

    const FileTree& tree;
    std::atomic<fuse_session*> session{nullptr};
    EntrySpanReader reader;
    // After the reader: its workers end before the reader does.
    FilePrefetcher prefetcher;
    const MountCallbacks& callbacks;
    uid_t owner;
    gid_t group;
    struct timespec time;
    std::mutex toldBrokenInUse;
    std::unordered_set<std::int32_t> toldBroken;
    std::atomic<bool> toldChanged{false};
    // Set once, at the start, before any other request (on whichever thread
    // takes it): whether the kernel opens files and folders without asking,
    // keeping their pages and listings.
    std::atomic<bool> opensWithoutAsking{false};
    std::atomic<bool> opensFoldersWithoutAsking{false};
};

// A file read ahead goes straight into the kernel's cache of its pages, so
// that reading it costs no request at all.
void Served::storeInKernel(NodeIndex node, const unsigned char* bytes, std::size_t length) {
    fuse_session* to = session.load();
    if (!to || length == 0) return;
    fuse_bufvec data = FUSE_BUFVEC_INIT(length);
    data.buf[0].mem = const_cast<unsigned char*>(bytes);
    fuse_lowlevel_notify_store(to, fuse_ino_t{node} + FUSE_ROOT_ID, 0, &data, FUSE_BUF_NO_SPLICE);
}

Served& servedBy(fuse_req_t request) {
    return *static_cast<Served*>(fuse_req_userdata(request));
}

// The node of an inode number the kernel had from us; nothing for any other.
const TreeNode* nodeOf(const Served& served, fuse_ino_t inode) {
    if (inode < FUSE_ROOT_ID || inode - FUSE_ROOT_ID >= served.tree.nodeCount()) return nullptr;
    return &served.tree.node(static_cast<NodeIndex>(inode - FUSE_ROOT_ID));
}

fuse_ino_t inodeOf(NodeIndex node) {
    return fuse_ino_t{node} + FUSE_ROOT_ID;
}

struct stat attributesOf(const Served& served, NodeIndex index) {
    const TreeNode& node = served.tree.node(index);
    struct stat attributes = {};
    attributes.st_ino = inodeOf(index);
    attributes.st_mode = node.folder ? (S_IFDIR | 0555) : (S_IFREG | 0444);
    attributes.st_nlink = node.folder ? 2 : 1;
    attributes.st_uid = served.owner;
    attributes.st_gid = served.group;
    attributes.st_size = static_cast<off_t>(served.tree.sizeOf(node));
    attributes.st_blksize = 4096;
    attributes.st_blocks = static_cast<blkcnt_t>((served.tree.sizeOf(node) + 511) / 512);
    attributes.st_atim = served.time;
    attributes.st_mtim = served.time;
    attributes.st_ctim = served.time;
    return attributes;
}

fuse_entry_param entryOf(const Served& served, NodeIndex index) {
    fuse_entry_param entry = {};
    entry.ino = inodeOf(index);
    entry.attr = attributesOf(served, index);
    entry.attr_timeout = kKeepSeconds;
    entry.entry_timeout = kKeepSeconds;
    return entry;
}

void onInit(void* data, fuse_conn_info* connection) {
    // Always with attributes: `find` and `du` then never ask for them one by one.
    connection->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
    Served& served = *static_cast<Served*>(data);
    served.opensWithoutAsking = (connection->capable & FUSE_CAP_NO_OPEN_SUPPORT) != 0;
    served.opensFoldersWithoutAsking = (connection->capable & FUSE_CAP_NO_OPENDIR_SUPPORT) != 0;
}

void onLookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
    const Served& served = servedBy(request);
    if (!nodeOf(served, parent)) return static_cast<void>(fuse_reply_err(request, ENOENT));
    const auto found = served.tree.child(static_cast<NodeIndex>(parent - FUSE_ROOT_ID), name);
    if (found) {
        const fuse_entry_param entry = entryOf(served, *found);
        return static_cast<void>(fuse_reply_entry(request, &entry));
    }
    // A name that is not there stays not there: the kernel may remember that too.
    fuse_entry_param missing = {};
    missing.entry_timeout = kKeepSeconds;
    fuse_reply_entry(request, &missing);
}

void onGetattr(fuse_req_t request, fuse_ino_t inode, fuse_file_info*) {
    const Served& served = servedBy(request);
    if (!nodeOf(served, inode)) return static_cast<void>(fuse_reply_err(request, ENOENT));
    const struct stat attributes = attributesOf(served, static_cast<NodeIndex>(inode - FUSE_ROOT_ID));
    fuse_reply_attr(request, &attributes, kKeepSeconds);
}

// Where the kernel can, it opens by itself from the first ENOSYS on: a walk
// over many folders then costs no round trip per folder, and what it keeps
// is kept as asked for here.
void onOpendir(fuse_req_t request, fuse_ino_t inode, fuse_file_info* file) {
    const Served& served = servedBy(request);
    if (served.opensFoldersWithoutAsking) return static_cast<void>(fuse_reply_err(request, ENOSYS));
    const TreeNode* node = nodeOf(served, inode);
    if (!node) return static_cast<void>(fuse_reply_err(request, ENOENT));
    if (!node->folder) return static_cast<void>(fuse_reply_err(request, ENOTDIR));
    file->cache_readdir = 1;
    file->keep_cache = 1;
    fuse_reply_open(request, file);
}

// Listing positions: 0 is ".", 1 is "..", 2 on the folder's children in order.
void listFolder(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t from, bool plus) {
    const Served& served = servedBy(request);
    const TreeNode* node = nodeOf(served, inode);
    if (!node || !node->folder) return static_cast<void>(fuse_reply_err(request, ENOTDIR));
    const auto self = static_cast<NodeIndex>(inode - FUSE_ROOT_ID);
    const std::uint64_t end = std::uint64_t{node->count} + 2;
    // Filled entry by entry before it is sent: left uninitialised.
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[size > 0 ? size : 1]);
    if (!buffer) return static_cast<void>(fuse_reply_err(request, ENOMEM));
    std::size_t used = 0;
    for (std::uint64_t at = from < 0 ? 0 : static_cast<std::uint64_t>(from); at < end; ++at) {
        const NodeIndex shown = at == 0 ? self : at == 1 ? node->parent : static_cast<NodeIndex>(node->first + at - 2);
        const std::string name = at == 0 ? "." : at == 1 ? ".." : std::string(served.tree.nameOf(served.tree.node(shown)));
        const auto next = static_cast<off_t>(at + 1);
        std::size_t needed = 0;
        if (plus) {
            const fuse_entry_param entry = entryOf(served, shown);
            needed = fuse_add_direntry_plus(request, buffer.get() + used, size - used, name.c_str(), &entry, next);
        } else {
            const struct stat attributes = attributesOf(served, shown);
            needed = fuse_add_direntry(request, buffer.get() + used, size - used, name.c_str(), &attributes, next);
        }
        if (needed > size - used) break;
        used += needed;
    }
    fuse_reply_buf(request, buffer.get(), used);
}

void onReaddir(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t from, fuse_file_info*) {
    listFolder(request, inode, size, from, false);
}

void onReaddirplus(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t from, fuse_file_info*) {
    listFolder(request, inode, size, from, true);
}

void onOpen(fuse_req_t request, fuse_ino_t inode, fuse_file_info* file) {
    const Served& served = servedBy(request);
    if (served.opensWithoutAsking) return static_cast<void>(fuse_reply_err(request, ENOSYS));
    const TreeNode* node = nodeOf(served, inode);
    if (!node) return static_cast<void>(fuse_reply_err(request, ENOENT));
    if (node->folder) return static_cast<void>(fuse_reply_err(request, EISDIR));
    if ((file->flags & O_ACCMODE) != O_RDONLY) return static_cast<void>(fuse_reply_err(request, EROFS));
    file->keep_cache = 1;
    fuse_reply_open(request, file);
}

void tellBroken(Served& served, std::int32_t entry, const std::string& reason) {
    {
        const std::lock_guard<std::mutex> lock(served.toldBrokenInUse);
        if (!served.toldBroken.insert(entry).second) return;
    }
    if (served.callbacks.entryBroken) served.callbacks.entryBroken(entry, reason);
}

void tellChanged(Served& served) {
    if (served.toldChanged.exchange(true)) return;
    if (served.callbacks.archiveChanged) served.callbacks.archiveChanged();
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

void onRead(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t from, fuse_file_info*) {
    Served& served = servedBy(request);
    const TreeNode* node = nodeOf(served, inode);
    if (!node || node->folder || from < 0) return static_cast<void>(fuse_reply_err(request, EINVAL));
    const auto entry = static_cast<std::int32_t>(node->first);
    if (from == 0) served.prefetcher.started(static_cast<NodeIndex>(inode - FUSE_ROOT_ID));
    unsigned char* buffer = readBuffer(size);
    if (!buffer) return static_cast<void>(fuse_reply_err(request, ENOMEM));
    SpanRead read;
    try {
        read = served.reader.read(entry, static_cast<std::uint64_t>(from), buffer, size);
    } catch (const std::bad_alloc&) {
        read.outcome = SpanOutcome::notEnoughMemory;
    }
    switch (read.outcome) {
    case SpanOutcome::read: fuse_reply_buf(request, reinterpret_cast<const char*>(buffer), read.length); return;
    case SpanOutcome::entryBroken: tellBroken(served, entry, read.reason); break;
    case SpanOutcome::archiveChanged: tellChanged(served); break;
    case SpanOutcome::notEnoughMemory: fuse_reply_err(request, ENOMEM); return;
    }
    fuse_reply_err(request, EIO);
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
    ops.read = onRead;
    return ops;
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

// A folder on another device than its parent's is the top of a mount; one
// of FUSE's is one that fusermount3 -u takes away. Any other mount, empty,
// may take a mount over it as before.
bool isFuseMountTop(const std::string& path, const struct stat& status) {
    constexpr long kFuseMagic = 0x65735546;
    struct stat parent;
    if (stat((path + "/..").c_str(), &parent) != 0 || parent.st_dev == status.st_dev) return false;
    struct statfs fileSystem;
    return statfs(path.c_str(), &fileSystem) == 0 && static_cast<long>(fileSystem.f_type) == kFuseMagic;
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
// A FUSE mount whose server has ended cannot even be looked at.
std::optional<MountResult> mountPointProblem(const std::string& path) {
    using Problem = MountResult;
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        if (errno == ENOTCONN) return Problem{MountOutcome::abandonedMount, {}};
        return Problem{MountOutcome::badMountPoint, errno == ENOENT ? "no such folder" : std::strerror(errno)};
    }
    if (!S_ISDIR(status.st_mode)) return Problem{MountOutcome::badMountPoint, "not a folder"};
    if (isFuseMountTop(path, status)) return Problem{MountOutcome::alreadyMounted, {}};
    if (std::string problem = emptinessProblem(path); !problem.empty())
        return Problem{MountOutcome::badMountPoint, std::move(problem)};
    return std::nullopt;
}

struct timespec archiveTime(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return {};
    return status.st_mtim;
}

struct SessionEnd {
    void operator()(fuse_session* session) const { fuse_session_destroy(session); }
};
using Session = std::unique_ptr<fuse_session, SessionEnd>;

// Serves until the session ends: unmounted, or interrupted by a signal.
// The files read ahead are handed to the session's device: the workers end
// before it is closed.
void serve(fuse_session* session, Served& served) {
    fuse_set_signal_handlers(session);
    fuse_loop_config* config = fuse_loop_cfg_create();
    fuse_loop_cfg_set_clone_fd(config, 0);
    fuse_session_loop_mt(session, config);
    fuse_loop_cfg_destroy(config);
    served.prefetcher.stop();
    fuse_remove_signal_handlers(session);
    fuse_session_unmount(session);
}

}  // namespace

std::string mountingUnavailable() {
    return {};
}

MountResult serveMount(const MountRequest& request, const MountCallbacks& callbacks) {
    if (access("/dev/fuse", F_OK) != 0) return {MountOutcome::cannotMount, "FUSE is not available (no /dev/fuse)"};
    if (std::optional<MountResult> problem = mountPointProblem(request.mountPoint)) return *std::move(problem);
    fuse_set_log_func(keepLibraryMessage);
    Served served(request, callbacks, archiveTime(request.archivePath));
    const char* arguments[] = {"kdat", "-o", kMountOptions, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(arguments));
    const fuse_lowlevel_ops ops = operations();
    Session session(fuse_session_new(&args, &ops, sizeof ops, &served));
    fuse_opt_free_args(&args);
    if (!session) return {MountOutcome::cannotMount, libraryReason("FUSE refused the session")};
    served.session = session.get();
    if (fuse_session_mount(session.get(), request.mountPoint.c_str()) != 0)
        return {MountOutcome::cannotMount, libraryReason("FUSE refused the mount")};
    switch (callbacks.mounted ? callbacks.mounted() : ServingRole::serve) {
    case ServingRole::serve: serve(session.get(), served); return {MountOutcome::served, {}};
    case ServingRole::giveUp: break;
    }
    fuse_session_unmount(session.get());
    return {MountOutcome::cannotMount, "the server could not start"};
}
