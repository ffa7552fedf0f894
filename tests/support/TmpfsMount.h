#pragma once
// A small file system of its own for one test: a tmpfs of a given size on a
// fresh folder, unmounted and removed afterwards. Mounting needs root (CI
// runs as root); where it is refused, Mounted() is false and the test skips.
// As root, file modes do not stop writes; a read-only remount does.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {

class TmpfsMount {
public:
    explicit TmpfsMount(const std::string& Size) {
        char plantilla[] = "/tmp/quillon-tmpfs-XXXXXX";
        if (!::mkdtemp(plantilla)) return;
        path_ = plantilla;
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, ("size=" + Size + ",mode=0700").c_str()) == 0;
    }
    ~TmpfsMount() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Path() const { return path_; }

    bool RemountReadOnly() {
        return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // Writes a file until the file system has no room left.
    void Fill(const std::string& Name) const {
        std::FILE* f = std::fopen((path_ + "/" + Name).c_str(), "wb");
        if (!f) return;
        static const char bloque[4096] = {};
        while (std::fwrite(bloque, 1, sizeof bloque, f) == sizeof bloque) {
        }
        std::fclose(f);
        // The last partial block: byte by byte.
        f = std::fopen((path_ + "/" + Name).c_str(), "ab");
        if (!f) return;
        std::setvbuf(f, nullptr, _IONBF, 0);
        while (std::fputc(0, f) != EOF) {
        }
        std::fclose(f);
    }

private:
    std::string path_;
    bool mounted_ = false;
};

}  // namespace testsupport
