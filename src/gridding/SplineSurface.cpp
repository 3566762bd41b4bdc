#include "gridding/SplineSurface.h"

#include "support/Error.h"

#include <gmt/gmt.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace gridding {

namespace {

// GMT's words of the session on the calling thread, for the error a failure throws.
thread_local std::string gmtWords;

int KeepWords(FILE *, const char *message) {
    gmtWords += message;
    return 0;
}

// One GMT session; its objects and virtual files go with it.
class TSession {
  public:
    TSession() {
        gmtWords.clear();
        api_ = GMT_Create_Session("depthwright", 2U,
                                  GMT_SESSION_NOEXIT | GMT_SESSION_EXTERNAL | GMT_SESSION_COLMAJOR,
                                  KeepWords);
        if (!api_)
            Fail("no GMT session");
        // No gmt.history left in the user's folder.
        GMT_Set_Default(api_, "GMT_HISTORY", "false");
    }
    ~TSession() { GMT_Destroy_Session(api_); }
    TSession(const TSession &) = delete;
    TSession &operator=(const TSession &) = delete;
    void *Api() const { return api_; }

    [[noreturn]] static void Fail(const std::string &what) {
        std::string words = gmtWords;
        while (!words.empty() && (words.back() == '\n' || words.back() == ' '))
            words.pop_back();
        throw support::Error("Splines in tension failed: " + what +
                             (words.empty() ? "" : " (" + words + ")"));
    }
    // Runs a module with its arguments; throws with GMT's words when it fails.
    void Call(const char *module, const std::string &args) {
        if (GMT_Call_Module(api_, module, GMT_MODULE_CMD, const_cast<char *>(args.c_str())) !=
            GMT_NOERROR)
            Fail(std::string("gmt ") + module);
    }

  private:
    void *api_ = nullptr;
};

// A virtual file of the session: GMT reads the caller's memory (a reference), or writes an
// object the session owns.
class TVirtualFile {
  public:
    TVirtualFile(TSession &session, unsigned family, unsigned geometry, unsigned direction,
                 void *data)
        : session_(session) {
        if (GMT_Open_VirtualFile(session.Api(), family, geometry, direction, data, name_) !=
            GMT_NOERROR)
            TSession::Fail("no virtual file");
    }
    ~TVirtualFile() { GMT_Close_VirtualFile(session_.Api(), name_); }
    TVirtualFile(const TVirtualFile &) = delete;
    TVirtualFile &operator=(const TVirtualFile &) = delete;
    const char *Name() const { return name_; }
    void *Read() { return GMT_Read_VirtualFile(session_.Api(), name_); }

  private:
    TSession &session_;
    char name_[GMT_VF_LEN] = {};
};

// GMT's flags are enumerators of several enums, combined as numbers.
constexpr unsigned Flags(unsigned a, unsigned b) {
    return a | b;
}
constexpr unsigned kIn = Flags(GMT_IN, GMT_IS_REFERENCE);
constexpr unsigned kOut = Flags(GMT_OUT, GMT_IS_REFERENCE);
constexpr unsigned kVectorData = Flags(GMT_IS_DATASET, GMT_VIA_VECTOR);

} // namespace

depth::TMatSingle SplineSurface(const TGridInput &input, double tension, std::int32_t step) {
    const std::int32_t W = input.Frame.Width, H = input.Frame.Height;
    step = std::max(step, 1);
    // Nodes every `step` cells from column 0 and from the north row: columns 0 .. k step,
    // rows (north up) H - l step .. H, covering every cell.
    const std::int32_t k = (W - 1 + step - 1) / step, l = (H - 1 + step - 1) / step;
    if (k < 3 || l < 3)
        TSession::Fail("a grid of " + std::to_string(W) + " x " + std::to_string(H) +
                       " cells is too small" +
                       (step > 1 ? " for nodes every " + std::to_string(step) + " cells" : ""));
    TCellSamples samples = CellSamples(input);
    if (samples.X.size() < 3)
        TSession::Fail("fewer than three samples");
    TSession session;
    std::uint64_t dim[4] = {3, samples.X.size(), 0, 0};
    auto *vector = static_cast<GMT_VECTOR *>(GMT_Create_Data(session.Api(), GMT_IS_VECTOR,
                                                             GMT_IS_POINT, GMT_CONTAINER_ONLY, dim,
                                                             nullptr, nullptr, 0, 0, nullptr));
    if (!vector)
        TSession::Fail("no vector");
    GMT_Put_Vector(session.Api(), vector, 0, GMT_DOUBLE, samples.X.data());
    GMT_Put_Vector(session.Api(), vector, 1, GMT_DOUBLE, samples.Y.data());
    GMT_Put_Vector(session.Api(), vector, 2, GMT_DOUBLE, samples.Z.data());

    char region[96];
    std::snprintf(region, sizeof region, " -R0/%d/%d/%d -I%d -Ve", k * step, H - l * step, H,
                  step); // quiet but for errors
    TVirtualFile in(session, kVectorData, GMT_IS_POINT, kIn, vector);
    TVirtualFile medians(session, GMT_IS_DATASET, GMT_IS_POINT, kOut, nullptr);
    session.Call("blockmedian", std::string(in.Name()) + region + " ->" + medians.Name());
    auto *blocks = medians.Read();
    if (!blocks)
        TSession::Fail("no block medians");
    TVirtualFile blockIn(session, GMT_IS_DATASET, GMT_IS_POINT, kIn, blocks);
    TVirtualFile out(session, GMT_IS_GRID, GMT_IS_SURFACE, kOut, nullptr);
    char tensionArg[48];
    std::snprintf(tensionArg, sizeof tensionArg, " -T%.6g", tension);
    session.Call("surface", std::string(blockIn.Name()) + region + tensionArg + " -G" + out.Name());
    auto *grid = static_cast<GMT_GRID *>(out.Read());
    if (!grid || grid->header->n_columns != static_cast<unsigned>(k + 1) ||
        grid->header->n_rows != static_cast<unsigned>(l + 1))
        TSession::Fail("no grid of the region's size");
    auto node = [&](std::int32_t column, std::int32_t row) {
        return static_cast<double>(
            grid->data[GMT_Get_Index(session.Api(), grid->header, row, column)]);
    };
    // GMT's row 0 is the north row (y = H), as ours; between nodes bilinear.
    return FromNorthRows(input, [&](std::int32_t x, std::int32_t y) {
        const std::int32_t c = x / step, r = y / step;
        if (step == 1)
            return node(c, r);
        // On the last node's column or row the weight of the next is 0: it is not read.
        const std::int32_t c1 = std::min(c + 1, k), r1 = std::min(r + 1, l);
        const double tx = double(x % step) / step, ty = double(y % step) / step;
        return (1 - ty) * ((1 - tx) * node(c, r) + tx * node(c1, r)) +
               ty * ((1 - tx) * node(c, r1) + tx * node(c1, r1));
    });
}

} // namespace gridding
