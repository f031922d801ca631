#pragma once
// Images "shown" without windows: a display list host stands in for each
// window, images opened by a built-in land in one, and tags T1..T9 name the
// test's own shown images and volumes.
#include "core/TObjectHost.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "peaks/PeakDisplayHooks.h"
#include "script/interpreter/ScriptWindowTags.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TImage3D.h"
#include "support/DisplayListHost.h"
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace shown_image_support {

struct TShownState {
    std::vector<std::unique_ptr<testsupport::DisplayListHost>> hosts;
    std::map<testsupport::DisplayListHost*, TImage*> images;  // image of each host
    std::vector<TImage*> opened;                              // opened by built-ins, owned here
    std::vector<std::unique_ptr<TImage>> owned;               // the test's tagged images
    std::vector<std::unique_ptr<TImage3D>> ownedVolumes;
    TImage* tagged[10] = {};
    TImage3D* taggedVolumes[10] = {};
};

inline TShownState& ShownState()
{
    static TShownState state;
    return state;
}

inline testsupport::DisplayListHost* NewHost(TImage* image)
{
    auto& s = ShownState();
    s.hosts.push_back(std::make_unique<testsupport::DisplayListHost>());
    testsupport::DisplayListHost* host = s.hosts.back().get();
    s.images[host] = image;
    image->SetWindow(host);
    return host;
}

inline void OpenInTestWindow(TImage* image)
{
    NewHost(image);
    ShownState().opened.push_back(image);
}

inline bool BindShownTag(const QByteArray& tag, TScriptVariable& variable)
{
    if (tag.size() != 2 || (tag[0] != 'T' && tag[0] != 't') || tag[1] < '1' || tag[1] > '9')
        return false;
    auto& s = ShownState();
    const int k = tag[1] - '0';
    if (s.tagged[k]) {
        variable.ReferenceImage(s.tagged[k]);
        return true;
    }
    if (s.taggedVolumes[k]) {
        variable.ReferenceImage3D(s.taggedVolumes[k]);
        return true;
    }
    return false;
}

inline std::uint32_t ShownWindowKind(TObjectHost* window) { return window ? 'iwnd' : 0; }

inline TImage* ShownHostImage(TObjectHost* host)
{
    auto& images = ShownState().images;
    const auto it = images.find(dynamic_cast<testsupport::DisplayListHost*>(host));
    return it == images.end() ? nullptr : it->second;
}

// Installs the stand-ins for a test and removes them (and what they hold) after it.
class ShownImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        fOldWindowHooks = ImageWindowHooks();
        TImageWindowHooks hooks;
        hooks.openWindow = OpenInTestWindow;
        SetImageWindowHooks(hooks);
        fOldPeakHooks = PeakDisplayHooks();
        TPeakDisplayHooks peakHooks = fOldPeakHooks;
        peakHooks.windowKind = ShownWindowKind;
        peakHooks.hostImage = ShownHostImage;
        SetPeakDisplayHooks(peakHooks);
        SetScriptWindowTagBinder(BindShownTag);
    }
    void TearDown() override
    {
        SetScriptWindowTagBinder(nullptr);
        SetPeakDisplayHooks(fOldPeakHooks);
        SetImageWindowHooks(fOldWindowHooks);
        auto& s = ShownState();
        for (auto& [host, image] : s.images)
            image->SetWindow(nullptr);
        for (TImage* image : s.opened)
            delete image;
        s.opened.clear();
        s.owned.clear();
        s.ownedVolumes.clear();
        s.images.clear();
        s.hosts.clear();
        for (int k = 0; k < 10; ++k) {
            s.tagged[k] = nullptr;
            s.taggedVolumes[k] = nullptr;
        }
    }
    // A test image shown in a window of its own and named by tag Tk (kept until the test ends).
    testsupport::DisplayListHost* ShowTagged(int k, std::unique_ptr<TImage> image)
    {
        auto& s = ShownState();
        s.tagged[k] = image.get();
        s.owned.push_back(std::move(image));
        return NewHost(s.owned.back().get());
    }
    // A test volume named by tag Tk.
    TImage3D* TagVolume(int k, std::unique_ptr<TImage3D> volume)
    {
        auto& s = ShownState();
        s.taggedVolumes[k] = volume.get();
        s.ownedVolumes.push_back(std::move(volume));
        return s.ownedVolumes.back().get();
    }
    TImageWindowHooks fOldWindowHooks;
    TPeakDisplayHooks fOldPeakHooks;
};

} // namespace shown_image_support
