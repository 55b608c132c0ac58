// A bare tracer record for the image-sampling tests: one view-plane unit per pixel, channel arrays in
// plain memory and an analytic scene in place of the eye-ray trace.
#pragma once

#include <cmath>
#include <vector>

#include "kxrtimage.h"
#include "kxrtint.h"
#include "kxtest.h"

// Scene under test: fills the value of every channel at a view-plane point; answers hit or miss.
struct BareScene {
    double (*color)(double x, double y) = nullptr; // Color, all three components
    double (*ident)(double x, double y) = nullptr; // Identifier
    bool miss = false;
};
inline BareScene bareScene;
inline int32_t bareTraces = 0;

class ImageBare : public testing::Test {
  protected:
    // Channel layout of every row: 0 Color (3, compared, colour source), 1 Identifier (1), 2 Depth-like
    // channel with a filter chosen by the test.
    static constexpr int32_t channelCount = 3;
    static constexpr int32_t comps[channelCount] = {3, 1, 1};

    void SetUp() override {
        t_ = new KxPictTracer{};
        ray_ = KxRay{};
        t_->eyeRay = &ray_;
        t_->xResol = 8;
        t_->yResol = 8;
        t_->xStep = 4;
        t_->yStep = 4;
        t_->aaDepth = 6;
        t_->aaTrigger = 0.1;
        t_->aaLimit = 0.05;
        t_->interpolateUnderSamples = 0;
        t_->spotWidth = t_->spotHeight = 1;
        t_->sampleGridY = 1;
        t_->pixelWidth = t_->pixelHeight = 1;
        t_->hor = {1, 0, 0};
        t_->ver = {0, 1, 0};
        t_->rayBase = {0, 0, 1};
        t_->viewOrigin = {0, 0, 1};
        t_->pixelAxisU = {1, 0, 0};
        t_->pixelAxisV = {0, 1, 0};
        for (int32_t i = 0; i < 8; i++) {
            double s = std::ldexp(1.0, -i);
            t_->subU[i][0] = {s, 0, 0};
            t_->subU[i][1] = {-s, 0, 0};
            t_->subV[i][0] = {0, s, 0};
            t_->subV[i][1] = {0, -s, 0};
            t_->subW[i][0] = s;
            t_->subW[i][1] = -s;
            t_->subH[i][0] = s;
            t_->subH[i][1] = -s;
        }
        static const char* names[channelCount] = {"Color", "Identifier", "Depth"};
        for (int32_t i = 0; i < channelCount; i++) {
            KxPictOutputChannel& c = channels_[i];
            c = KxPictOutputChannel{};
            c.name = names[i];
            c.components = comps[i];
            c.valueSize = int32_t(sizeof(double)) * comps[i];
            c.compare = i == 0 ? 1 : 0;
            c.colorSource = i == 0 ? 1 : 0;
            primary_[i].assign(3, 0.0);
            accum_[i].assign(3, 0.0);
            primarySrc_[i] = reinterpret_cast<uint8_t*>(primary_[i].data());
            accumSrc_[i] = reinterpret_cast<uint8_t*>(accum_[i].data());
        }
        KxPictImage& im = t_->image;
        im.channels = channels_;
        im.channelCount = channelCount;
        im.primarySource = primarySrc_;
        im.accumSource = accumSrc_;
        im.traceEye = bareTrace;
        makeRows();
        bareScene = BareScene{};
        bareTraces = 0;
    }
    void TearDown() override { delete t_; }

    void makeRows() {
        KxPictImage& im = t_->image;
        im.rowCount = t_->yStep + 1;
        im.rowWidth = t_->xResol;
        int32_t width = im.rowWidth + 8;
        storage_.clear();
        tables_.clear();
        edges_.clear();
        auto row = [&]() {
            tables_.emplace_back(channelCount);
            for (int32_t i = 0; i < channelCount; i++) {
                storage_.emplace_back(size_t(width) * comps[i], 0.0);
                tables_.back()[i] = reinterpret_cast<uint8_t*>(storage_.back().data());
            }
            return tables_.size() - 1;
        };
        storage_.reserve(size_t(3 * (im.rowCount * 2 + KxPICT_TEMPSAMPLES)));
        tables_.reserve(size_t(im.rowCount * 2 + KxPICT_TEMPSAMPLES));
        std::vector<size_t> pixel, corner, temp;
        for (int32_t r = 0; r < im.rowCount; r++) {
            pixel.push_back(row());
            corner.push_back(row());
        }
        for (int32_t k = 0; k < KxPICT_TEMPSAMPLES; k++)
            temp.push_back(row());
        pixelPtrs_.clear();
        cornerPtrs_.clear();
        for (size_t p : pixel)
            pixelPtrs_.push_back(tables_[p].data());
        for (size_t c : corner)
            cornerPtrs_.push_back(tables_[c].data());
        for (int32_t k = 0; k < KxPICT_TEMPSAMPLES; k++)
            im.tempData[k] = tables_[temp[size_t(k)]].data();
        edges_.assign(size_t(2 * im.rowCount), std::vector<uint8_t>(size_t(width), 0));
        hPtrs_.clear();
        vPtrs_.clear();
        for (int32_t r = 0; r < im.rowCount; r++) {
            hPtrs_.push_back(edges_[size_t(r)].data());
            vPtrs_.push_back(edges_[size_t(im.rowCount + r)].data());
        }
        im.pixelData = pixelPtrs_.data();
        im.cornerData = cornerPtrs_.data();
        im.hEdges = hPtrs_.data();
        im.vEdges = vPtrs_.data();
        im.currentRow = 0;
    }

    static int32_t bareTrace(KxPictTracer* t, const KxVECTOR* v) {
        bareTraces++;
        // The view plane lies at z = 1 with one unit per pixel.
        double x = v->x, y = v->y;
        ImageBare* self = current;
        double c = bareScene.color ? bareScene.color(x, y) : 0;
        for (int32_t k = 0; k < 3; k++)
            self->primary_[0][size_t(k)] = c;
        self->primary_[1][0] = bareScene.ident ? bareScene.ident(x, y) : 0;
        self->primary_[2][0] = c;
        (void)t;
        return bareScene.miss ? 0 : 1;
    }

    double value(uint8_t** row, int32_t channel, int32_t column, int32_t k = 0) const {
        return reinterpret_cast<double*>(row[channel])[column * comps[channel] + k];
    }
    void setValue(uint8_t** row, int32_t channel, int32_t column, double v) {
        for (int32_t k = 0; k < comps[channel]; k++)
            reinterpret_cast<double*>(row[channel])[column * comps[channel] + k] = v;
    }
    double pixel(int32_t x, int32_t y, int32_t channel = 0) const {
        return value(t_->image.pixelData[y - t_->image.currentRow], channel, x);
    }
    // Samples every corner of rows 0..rows-1 (relative to the current row).
    void sampleCorners(int32_t rows) {
        for (int32_t y = 0; y < rows; y++)
            for (int32_t x = 0; x <= t_->xResol; x++)
                KxPictSampleCorner(t_, x, t_->image.currentRow + y);
    }

    // The first corner row's crossings, as the image loop measures them before the blocks.
    void firstRowEdges() {
        uint8_t** row = t_->image.cornerData[0];
        for (int32_t x = 1; x <= t_->xResol; x++) {
            if (!KxPictSamplesDiffer(t_, row, x - 1, row, x, t_->aaTrigger)) continue;
            KxVECTOR p;
            KxPictCornerPoint(t_, x, t_->image.currentRow, &p);
            t_->image.hEdges[0][x - 1] = uint8_t(KxPictSearchEdgeU(t_, 1, &p, 0, row, x, row, x - 1));
        }
    }

    static inline ImageBare* current = nullptr;
    KxPictTracer* t_ = nullptr;
    KxRay ray_{};
    KxPictOutputChannel channels_[channelCount]{};
    std::vector<double> primary_[channelCount], accum_[channelCount];
    uint8_t* primarySrc_[channelCount]{};
    uint8_t* accumSrc_[channelCount]{};
    std::vector<std::vector<double>> storage_;
    std::vector<std::vector<uint8_t*>> tables_;
    std::vector<uint8_t**> pixelPtrs_, cornerPtrs_;
    std::vector<std::vector<uint8_t>> edges_;
    std::vector<uint8_t*> hPtrs_, vPtrs_;

  public:
    ImageBare() { current = this; }
};
