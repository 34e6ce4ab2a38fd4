// Cameras through V4L2: capture devices are found by their capabilities,
// modes come from the format, frame-size and frame-interval enumerations,
// and frames stream through memory-mapped driver buffers. A device that
// another stream holds answers EBUSY; that is the camera being taken, not
// broken, and reads as CAMERA_BUSY_TEXT.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/camera.h"
#include "platform/camera_internal.h"

namespace {
// Finds capture devices among the /dev/video nodes and streams frames from one of them.
// open_camera lists the driver's modes, lets choose_camera_mode pick one, sets it on the
// descriptor and passes that descriptor to a V4l2Camera. start() maps and queues the buffers
// before it turns streaming on; read_frame() then takes a filled buffer, copies it out with tight
// rows and queues it again. stop() undoes this in reverse. interrupt() is the one call meant to
// come from another thread during a read, through an atomic flag and an eventfd.
constexpr int MAX_DEVICE_NODES = 64;
constexpr std::uint32_t BUFFER_COUNT = 4;
constexpr int FRAME_WAIT_MS = 2000;      // a camera that delivers nothing this long has stopped
constexpr std::size_t MAX_MODES = 4096;  // what a driver's enumeration may make us hold

// Repeats a call that a signal broke off. On other failures errno is left for the caller to read.
int xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = ioctl(fd, request, arg);
  while (r == -1 && errno == EINTR);
  return r;
}

// Two codes map to mjpeg, so the result can't be turned back into a fourcc; NativeMode keeps the
// driver's own code for that reason.
std::optional<CameraPixelFormat> format_of(std::uint32_t fourcc) {
  switch (fourcc) {
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
      return CameraPixelFormat::mjpeg;
    case V4L2_PIX_FMT_YUYV:
      return CameraPixelFormat::yuyv;
    case V4L2_PIX_FMT_NV12:
      return CameraPixelFormat::nv12;
    case V4L2_PIX_FMT_RGB24:
      return CameraPixelFormat::rgb24;
    case V4L2_PIX_FMT_BGR24:
      return CameraPixelFormat::bgr24;
    default:
      return std::nullopt;
  }
}

// Reads errno, so call it right after the failure, before release() or close() can overwrite the
// value.
std::string failure_text(const char* what) {
  if (errno == EBUSY) return CAMERA_BUSY_TEXT;
  return std::string(what) + ": " + std::strerror(errno);
}

bool is_capture_device(int fd, std::string* name) {
  v4l2_capability cap{};
  if (xioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) return false;
  // One camera can have several nodes. capabilities describes the device as a whole and
  // device_caps this node alone, so the latter decides where the driver fills it in.
  const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) return false;
  if (name)
    name->assign(reinterpret_cast<const char*>(cap.card),
                 strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
  return true;
}

// A mode as choose_camera_mode sees it, with the exact values the driver needs back. The
// whole-number rate is not enough: an interval of 1001/30000 s reads as 29 fps, but the fraction
// itself is what gets requested.
struct NativeMode {
  CameraMode mode;
  std::uint32_t fourcc = 0;
  v4l2_fract interval{1, 30};
};

// The frame rates offered for one size; none when the driver lists none.
void add_rates(int fd, std::uint32_t fourcc, CameraPixelFormat format, std::uint32_t w, std::uint32_t h,
               std::vector<NativeMode>& out) {
  if (w == 0 || h == 0 || w > CAMERA_MAX_SIDE || h > CAMERA_MAX_SIDE) return;
  bool any = false;
  for (std::uint32_t k = 0; out.size() < MAX_MODES; ++k) {
    v4l2_frmivalenum iv{};
    iv.index = k;
    iv.pixel_format = fourcc;
    iv.width = w;
    iv.height = h;
    if (xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) != 0) break;
    // A range of intervals is represented by its shortest, which is its highest rate: a minimum of
    // 1/60 s becomes 60 fps.
    v4l2_fract f = iv.type == V4L2_FRMIVAL_TYPE_DISCRETE ? iv.discrete : iv.stepwise.min;
    // A zero in either part would make the rate meaningless or divide by zero below.
    if (f.numerator == 0 || f.denominator == 0) break;
    out.push_back({{format, w, h, f.denominator / f.numerator}, fourcc, f});
    any = true;
    if (iv.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
  }
  // A size without a usable interval is still offered, at an assumed 30 fps, so that it can be
  // chosen at all.
  if (!any && out.size() < MAX_MODES) out.push_back({{format, w, h, 30}, fourcc, {1, 30}});
}

std::vector<NativeMode> enumerate_modes(int fd, const CameraRequest& request) {
  std::vector<NativeMode> out;
  // The index limit ends the loop even if a driver keeps answering; formats the program can't read
  // add nothing to out and so would not reach MAX_MODES.
  for (std::uint32_t i = 0; i < 256 && out.size() < MAX_MODES; ++i) {
    v4l2_fmtdesc desc{};
    desc.index = i;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd, VIDIOC_ENUM_FMT, &desc) != 0) break;
    auto format = format_of(desc.pixelformat);
    if (!format) continue;
    for (std::uint32_t k = 0; out.size() < MAX_MODES; ++k) {
      v4l2_frmsizeenum size{};
      size.index = k;
      size.pixel_format = desc.pixelformat;
      if (xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        add_rates(fd, desc.pixelformat, *format, size.discrete.width, size.discrete.height, out);
        continue;
      }
      // A range of sizes: the wished size brought into it, and its largest.
      const auto& s = size.stepwise;
      auto fit = [](std::uint32_t v, std::uint32_t lo, std::uint32_t hi, std::uint32_t step) {
        v = std::clamp(v, lo, hi);
        // Only sizes a whole number of steps above the minimum are valid, so this rounds down:
        // with lo = 160 and step = 16, a wish of 1000 becomes 160 + 52 * 16 = 992.
        if (step > 1) v = lo + (v - lo) / step * step;
        return v;
      };
      add_rates(fd, desc.pixelformat, *format, fit(request.width, s.min_width, s.max_width, s.step_width),
                fit(request.height, s.min_height, s.max_height, s.step_height), out);
      add_rates(fd, desc.pixelformat, *format, s.max_width, s.max_height, out);
      // A single entry describes the whole range, so there is no further index to ask for.
      break;
    }
  }
  return out;
}

// Owns the descriptor from construction on and closes it after stop(). start(), stop() and
// read_frame() share unguarded state and must not overlap.
class V4l2Camera final : public Camera {
 public:
  V4l2Camera(int fd, CameraMode mode, std::uint32_t bytes_per_line)
      : fd_(fd), wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), mode_(mode), stride_(bytes_per_line) {}
  ~V4l2Camera() override {
    stop();
    close(fd_);
    if (wake_fd_ >= 0) close(wake_fd_);
  }
  void interrupt() override {
    // The flag is set before the write, so a read woken by the eventfd finds it. Neither is reset,
    // which makes an interruption final for this object.
    interrupted_ = true;
    const std::uint64_t one = 1;
    if (wake_fd_ >= 0) [[maybe_unused]] auto written = write(wake_fd_, &one, sizeof one);
  }
  CameraMode mode() const override { return mode_; }

  bool start(std::string& error) override {
    if (streaming_) return true;
    v4l2_requestbuffers req{};
    req.count = BUFFER_COUNT;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &req) != 0 || req.count == 0) {
      error =
          req.count == 0 && errno != EBUSY ? std::string("Камера не отдаёт буферы") : failure_text("VIDIOC_REQBUFS");
      return false;
    }
    // The driver may grant a different number of buffers than asked for; req.count now holds its
    // answer.
    for (std::uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      buf.index = i;
      if (xioctl(fd_, VIDIOC_QUERYBUF, &buf) != 0) {
        error = failure_text("VIDIOC_QUERYBUF");
        release();
        return false;
      }
      void* at = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
      if (at == MAP_FAILED) {
        error = failure_text("mmap");
        release();
        return false;
      }
      // Recorded before queuing, so that release() also unmaps this buffer if VIDIOC_QBUF fails.
      buffers_.push_back({static_cast<std::uint8_t*>(at), buf.length});
      if (xioctl(fd_, VIDIOC_QBUF, &buf) != 0) {
        error = failure_text("VIDIOC_QBUF");
        release();
        return false;
      }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) != 0) {
      error = failure_text("VIDIOC_STREAMON");
      release();
      return false;
    }
    streaming_ = true;
    return true;
  }

  void stop() override {
    if (streaming_) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      // Streaming ends before the buffers are unmapped and freed, as the driver may fill queued
      // ones until then.
      xioctl(fd_, VIDIOC_STREAMOFF, &type);
      streaming_ = false;
    }
    release();
  }

  bool read_frame(CameraFrame& frame, std::string& error) override {
    if (!streaming_) {
      error = CAMERA_NO_PICTURE_TEXT;
      return false;
    }
    for (;;) {
      if (interrupted_) {
        error = CAMERA_NO_PICTURE_TEXT;
        return false;
      }
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      // Without an eventfd only the device is polled, and an interruption may go unnoticed until a
      // frame arrives or the wait runs out. Each pass of the loop starts a new full wait.
      const int r = poll(fds, wake_fd_ >= 0 ? 2 : 1, FRAME_WAIT_MS);
      const pollfd& p = fds[0];
      if (r < 0 && errno == EINTR) continue;
      if (interrupted_ || r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        error = CAMERA_NO_PICTURE_TEXT;
        return false;
      }
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      if (xioctl(fd_, VIDIOC_DQBUF, &buf) != 0) {
        // The descriptor is non-blocking: if no buffer is ready after all, go back to waiting.
        if (errno == EAGAIN) continue;
        error = failure_text("VIDIOC_DQBUF");
        return false;
      }
      // Damaged or empty buffers are skipped without an error, and the loop waits for the next
      // one.
      const bool usable = buf.index < buffers_.size() && !(buf.flags & V4L2_BUF_FLAG_ERROR) && buf.bytesused > 0;
      if (usable) {
        const Mapped& m = buffers_[buf.index];
        const std::size_t used = std::min<std::size_t>(buf.bytesused, m.length);
        frame.format = mode_.format;
        frame.width = mode_.width;
        frame.height = mode_.height;
        pack_rows(m.at, used, frame.bytes);
      }
      // Queued again only after the copy, since the driver may then overwrite it. Unusable buffers
      // go back too, or the driver would run out of them.
      if (xioctl(fd_, VIDIOC_QBUF, &buf) != 0) {
        error = failure_text("VIDIOC_QBUF");
        return false;
      }
      if (usable) return true;
    }
  }

 private:
  struct Mapped {
    std::uint8_t* at;
    std::size_t length;
  };
  // Rows padded by the driver are packed so readers can assume tight rows.
  void pack_rows(const std::uint8_t* at, std::size_t used, std::vector<std::uint8_t>& out) const {
    const std::size_t w = mode_.width, h = mode_.height;
    std::size_t row = 0, rows = h;
    switch (mode_.format) {
      case CameraPixelFormat::yuyv:
        row = w * 2;
        break;
      case CameraPixelFormat::rgb24:
      case CameraPixelFormat::bgr24:
        row = w * 3;
        break;
      case CameraPixelFormat::nv12:
        // The chroma rows are as long as the luma rows and follow them: a height of 720 gives 1080
        // rows.
        row = w, rows = h + h / 2;
        break;
      case CameraPixelFormat::mjpeg:
        break;
    }
    // Covers JPEG, which has no rows, and a stride of 0 or one equal to the row: the bytes are
    // taken as they come.
    if (row == 0 || stride_ <= row) {
      out.assign(at, at + used);
      return;
    }
    out.resize(row * rows);
    std::size_t y = 0;
    // The last row needs no padding after it: 640 x 480 YUYV with a stride of 1344 is complete at
    // 479 * 1344 + 1280 = 645056 bytes. A shorter buffer yields just its whole rows, and out
    // shrinks to match.
    for (; y < rows && y * stride_ + row <= used; ++y) std::memcpy(out.data() + y * row, at + y * stride_, row);
    out.resize(y * row);
  }
  void release() {
    // Unmapping comes first because a driver may refuse to free buffers that are still mapped. The
    // request below frees them by its count of 0.
    for (const Mapped& m : buffers_) munmap(m.at, m.length);
    if (!buffers_.empty()) {
      v4l2_requestbuffers req{};
      req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      req.memory = V4L2_MEMORY_MMAP;
      xioctl(fd_, VIDIOC_REQBUFS, &req);
    }
    buffers_.clear();
  }

  int fd_;
  int wake_fd_;  // written by interrupt(): wakes a waiting read at once
  std::atomic<bool> interrupted_{false};
  CameraMode mode_;
  std::uint32_t stride_;
  bool streaming_ = false;
  std::vector<Mapped> buffers_;
};
}  // namespace

std::vector<CameraDevice> list_cameras() {
  std::vector<CameraDevice> out;
  for (int i = 0; i < MAX_DEVICE_NODES; ++i) {
    const std::string path = "/dev/video" + std::to_string(i);
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    std::string name;
    // A node counts only if it offers at least one mode in a format the program reads.
    const bool capture = is_capture_device(fd, &name) && !enumerate_modes(fd, CameraRequest{true}).empty();
    close(fd);
    if (capture) out.push_back({name.empty() ? path : name, path});
  }
  if (out.empty()) out.push_back({"Синтетическая камера", SYNTHETIC_CAMERA_ID});
  return out;
}

std::unique_ptr<Camera> open_camera(const std::string& id, const CameraRequest& request, std::string& error) {
  if (is_synthetic_camera_id(id)) return open_synthetic_camera(id, request, error);
  if (id.rfind("/dev/video", 0) != 0) {
    error = "Камера не найдена";
    return nullptr;
  }
  const int fd = open(id.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno == EBUSY ? std::string(CAMERA_BUSY_TEXT) : "Камера не найдена";
    return nullptr;
  }
  if (!is_capture_device(fd, nullptr)) {
    close(fd);
    error = "Камера не найдена";
    return nullptr;
  }
  const auto native = enumerate_modes(fd, request);
  std::vector<CameraMode> modes;
  for (const NativeMode& n : native) modes.push_back(n.mode);
  const auto chosen = choose_camera_mode(modes, request);
  if (!chosen) {
    close(fd);
    error = "Камера не отдаёт изображение в поддерживаемом формате";
    return nullptr;
  }
  // modes and native run in parallel, so the position in one finds the fourcc and interval in the
  // other. This relies on the choice being one of the listed modes; among equal ones the first is
  // taken.
  const NativeMode& pick = native[std::size_t(std::find(modes.begin(), modes.end(), *chosen) - modes.begin())];
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  fmt.fmt.pix.width = pick.mode.width;
  fmt.fmt.pix.height = pick.mode.height;
  fmt.fmt.pix.pixelformat = pick.fourcc;
  fmt.fmt.pix.field = V4L2_FIELD_NONE;
  if (xioctl(fd, VIDIOC_S_FMT, &fmt) != 0) {
    error = failure_text("VIDIOC_S_FMT");
    close(fd);
    return nullptr;
  }
  // The driver may have changed the size or format: what it set is what comes.
  auto format = format_of(fmt.fmt.pix.pixelformat);
  if (!format || fmt.fmt.pix.width == 0 || fmt.fmt.pix.height == 0 || fmt.fmt.pix.width > CAMERA_MAX_SIDE ||
      fmt.fmt.pix.height > CAMERA_MAX_SIDE) {
    error = "Камера не отдаёт изображение в поддерживаемом формате";
    close(fd);
    return nullptr;
  }
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  parm.parm.capture.timeperframe = pick.interval;
  xioctl(fd, VIDIOC_S_PARM, &parm);  // a camera without rate control keeps its own
  std::uint32_t fps = pick.mode.fps;
  // The driver writes back the interval it really set, and that gives the reported rate; if either
  // part is 0, the chosen mode's rate stands.
  if (parm.parm.capture.timeperframe.numerator && parm.parm.capture.timeperframe.denominator)
    fps = parm.parm.capture.timeperframe.denominator / parm.parm.capture.timeperframe.numerator;
  CameraMode mode{*format, fmt.fmt.pix.width, fmt.fmt.pix.height, fps};
  // The camera takes over the descriptor here; every earlier way out after opening it has to close
  // it itself.
  return std::make_unique<V4l2Camera>(fd, mode, fmt.fmt.pix.bytesperline);
}
