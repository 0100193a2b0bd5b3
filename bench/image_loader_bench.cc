// Wall thumbnails of camera photos: 12-megapixel JPEGs made for the run
// (and the JPEG photographs under /usr/share/backgrounds/mate when present) decoded
// to 256-pixel thumbnails through the image loader ("thumbnail:" URLs: file
// read, reduced-size DCT decoding, scaling, mip levels, delivery on the
// application thread), against libjpeg-turbo alone on one thread (the
// loader decodes on one) doing the same reduced-size decode of the same
// files into a row buffer: the floor of the job. Both rates and their ratio
// are printed; the goal is a ratio of at least 0.8.
//
// A camera folder: the same kind of photos, each carrying a 320 x 240 EXIF
// thumbnail as cameras write them, loaded through the loader twice, as
// local thumbnails (thumbnail mode: the embedded thumbnail serves) and as
// the files themselves at the same size (the reduced-size decode of the
// whole picture). The ratio of the two rates is what the embedded
// thumbnails save; the libjpeg floor of the reduced decode is printed too.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include "src/core/app/file.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/string_utils.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_loader.h"
#include "src/core/render/jpeg_codec.h"
#include "tests/support/app_thread.h"
#include "tests/support/image_files.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using lumetra::Bitmap;
using lumetra::BitmapLoader;
using lumetra::BitmapPtr;

constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;
constexpr int kGeneratedPhotos = 8;
constexpr float kThumbnailEdge = 256;
constexpr char kRealPhotos[] = "/usr/share/backgrounds/mate";

// A camera-like picture: soft light over large shapes, fine texture and
// sensor noise, so it compresses as a photograph does (several MB).
ovtest::Rgba CameraPixel(int seed, int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
               static_cast<uint32_t>(seed) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  const int noise = static_cast<int>(h & 31) - 16;
  const int light = (x * 160 / kPhotoWidth) + (y * 60 / kPhotoHeight);
  const bool shape = ((x / 700 + y / 500 + seed) & 1) != 0;
  const int texture = ((x * 7 + y * 3) % 23) - 11;
  auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  const int base = 40 + light + (shape ? 50 : 0) + texture;
  return ovtest::Rgba{clamp(base + noise + 20), clamp(base + noise),
                      clamp(base + noise - 25 + seed * 9)};
}

struct Photos {
  ovtest::TempDir folder;
  std::vector<std::u16string> generated;
  std::vector<std::u16string> real;
  // The generated photos again, with their EXIF thumbnails.
  std::vector<std::u16string> camera_folder;
};

// Made once; the folder of generated photos goes at exit.
Photos& GetPhotos() {
  static Photos photos;
  static bool made_once = [] {
    Photos* made = &photos;
    for (int i = 0; i < kGeneratedPhotos; ++i) {
      const std::string path =
          (made->folder.path() / ("photo" + std::to_string(i) + ".jpg")).string();
      ovtest::WriteBytes(path, ovtest::EncodeJpeg(
                                   kPhotoWidth, kPhotoHeight,
                                   [i](int x, int y) { return CameraPixel(i, x, y); }, 92));
      made->generated.push_back(lumetra::Utf8ToWideString(path));
      const std::string with_thumbnail =
          (made->folder.path() / ("camera" + std::to_string(i) + ".jpg")).string();
      const std::string thumbnail = ovtest::EncodeJpeg(
          320, 240, [i](int x, int y) { return CameraPixel(i, x * 12, y * 12); }, 85);
      ovtest::WriteBytes(with_thumbnail,
                         ovtest::EncodeJpegWithThumbnail(
                             kPhotoWidth, kPhotoHeight,
                             [i](int x, int y) { return CameraPixel(i, x, y); }, thumbnail, 0, 0));
      made->camera_folder.push_back(lumetra::Utf8ToWideString(with_thumbnail));
    }
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(kRealPhotos, error)) {
      const std::string name = entry.path().string();
      if (entry.is_regular_file() && name.size() > 4 && name.substr(name.size() - 4) == ".jpg")
        made->real.push_back(lumetra::Utf8ToWideString(name));
    }
    std::sort(made->real.begin(), made->real.end());
    return true;
  }();
  static_cast<void>(made_once);
  return photos;
}

// libjpeg-turbo alone: the same reduced-size decode the loader's codec
// picks, into one reused row buffer.
struct RawError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void RawFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<RawError*>(cinfo->err)->jump, 1);
}

bool RawDecode(jpeg_decompress_struct& cinfo,
               RawError& error,
               const std::vector<uint8_t>& bytes,
               std::vector<uint8_t>& row) {
  if (setjmp(error.jump))
    return false;
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  const float s =
      std::min({kThumbnailEdge / cinfo.image_width, kThumbnailEdge / cinfo.image_height, 1.0f});
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned int>(lumetra::JpegCodec::ReductionFor(
      static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height),
      static_cast<int>(cinfo.image_width * s + 0.5f),
      static_cast<int>(cinfo.image_height * s + 0.5f)));
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  row.resize(static_cast<size_t>(cinfo.output_width) * 4);
  JSAMPROW rows[] = {row.data()};
  while (cinfo.output_scanline < cinfo.output_height)
    jpeg_read_scanlines(&cinfo, rows, 1);
  jpeg_finish_decompress(&cinfo);
  return true;
}

double RawPass(const std::vector<std::u16string>& files) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> row;
  for (const std::u16string& file : files) {
    std::vector<uint8_t> bytes;
    lumetra::ReadWholeFile(bytes, file);
    jpeg_decompress_struct cinfo;
    RawError error;
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = RawFail;
    jpeg_create_decompress(&cinfo);
    benchmark::DoNotOptimize(RawDecode(cinfo, error, bytes, row));
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(row.data());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts loads ending on the application thread.
class Arrivals : public lumetra::has_slots {
 public:
  void Ended(Bitmap*) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++ended_;
    changed_.notify_all();
  }
  void WaitFor(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::minutes(5), [&] { return ended_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int ended_ = 0;
};

// The photos are read as the local folder feed's items are: with the scope
// of the folder they lie in.
lumetra::LocalReadScope ScopeOf(const std::u16string& file) {
  std::u16string folder;
  lumetra::GetParentFolder(file, folder);
  return lumetra::LocalReadScope::ForFolder(lumetra::PathToFileUrl(folder));
}

// |thumbnails|: "thumbnail:" URLs (thumbnail mode); otherwise the files'
// own URLs, decoded at the same size.
double LoaderPass(const std::vector<std::u16string>& files, int pass, int* loaded,
                  bool thumbnails = true) {
  static int serial = 0;
  Arrivals arrivals;
  std::vector<BitmapPtr> bitmaps;
  const auto start = std::chrono::steady_clock::now();
  ovtest::RunOnAppThread([&] {
    for (const std::u16string& file : files) {
      // A new address each pass, so nothing comes from the caches.
      const std::u16string url = (thumbnails ? u"thumbnail:" : u"") + lumetra::PathToFileUrl(file) +
                                 u"?pass=" + lumetra::IntToWString(pass) + u"." +
                                 lumetra::IntToWString(++serial);
      BitmapPtr bitmap = Bitmap::urlWithRefererAndSize(url, kThumbnailEdge, kThumbnailEdge, u"",
                                                       Bitmap::kMipmapped, ScopeOf(file));
      bitmap->loaded.connect(&arrivals, &Arrivals::Ended);
      bitmaps.push_back(bitmap);
    }
  });
  arrivals.WaitFor(static_cast<int>(files.size()));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ovtest::RunOnAppThreadAndFlush([&] {
    for (const BitmapPtr& bitmap : bitmaps)
      *loaded += bitmap->state() == Bitmap::kLoaded && bitmap->width() <= kThumbnailEdge &&
                 bitmap->GetLevelBuffer(1) != nullptr;
    bitmaps.clear();
    arrivals.disconnect_all();
  });
  return seconds;
}

void Compare(benchmark::State& state, const std::vector<std::u16string>& files) {
  if (files.empty()) {
    state.SkipWithError("no photographs");
    return;
  }
  double raw = 0, loader = 0;
  int images = 0, loaded = 0, pass = 0;
  for (auto _ : state) {
    raw += RawPass(files);
    loader += LoaderPass(files, pass++, &loaded);
    images += static_cast<int>(files.size());
  }
  if (loaded != images)
    state.SkipWithError("a photograph did not load");
  const double raw_rate = images / raw, loader_rate = images / loader;
  state.counters["libjpeg_img_per_s"] = raw_rate;
  state.counters["loader_img_per_s"] = loader_rate;
  state.counters["ratio"] = loader_rate / raw_rate;
}

void BM_CameraThumbnails(benchmark::State& state) {
  Compare(state, GetPhotos().generated);
}
BENCHMARK(BM_CameraThumbnails)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CameraFolderPreviews(benchmark::State& state) {
  const std::vector<std::u16string>& files = GetPhotos().camera_folder;
  double raw = 0, previews = 0, reduced = 0;
  int images = 0, loaded = 0, pass = 0;
  for (auto _ : state) {
    raw += RawPass(files);
    previews += LoaderPass(files, pass++, &loaded, true);
    reduced += LoaderPass(files, pass++, &loaded, false);
    images += static_cast<int>(files.size());
  }
  if (loaded != 2 * images)
    state.SkipWithError("a photograph did not load");
  state.counters["libjpeg_reduced_img_per_s"] = images / raw;
  state.counters["loader_preview_img_per_s"] = images / previews;
  state.counters["loader_reduced_img_per_s"] = images / reduced;
  state.counters["preview_to_reduced_ratio"] = reduced / previews;
}
BENCHMARK(BM_CameraFolderPreviews)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RealPhotoThumbnails(benchmark::State& state) {
  Compare(state, GetPhotos().real);
}
BENCHMARK(BM_RealPhotoThumbnails)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
