// What a design frame tells its containers, and the HIMETRIC conversions of its extent.
#include "files/ole_notify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/doc_window.h"
#include "plat/gdi.h"
#include "plat/window.h"

namespace {

using plat::HRESULT;
using plat::S_OK;

// Every recorder writes to this one list, so it keeps the calls in the order they came and also
// shows a call that should not have come. The recorders are reached only through interface
// pointers, and a global saves handing each of them a reference.
std::vector<std::string> g_told;

// The counts from AddRef and Release are fixed and nothing is deleted at zero, because the
// recorder is a plain member of the fixture and its lifetime does not depend on references. The
// calls a notification may make go to the shared list, while QueryInterface and the two getters
// clear their out pointer and refuse.
class RecordingSite final : public plat::IOleClientSite {
public:
    HRESULT QueryInterface(plat::REFIID, void** out) override
    {
        *out = nullptr;
        return plat::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT SaveObject() override { return Told("site SaveObject"); }
    HRESULT GetMoniker(uint32_t, uint32_t, plat::IMoniker** out) override
    {
        *out = nullptr;
        return plat::E_NOTIMPL;
    }
    HRESULT GetContainer(plat::IOleContainer** out) override
    {
        *out = nullptr;
        return plat::E_NOTIMPL;
    }
    HRESULT ShowObject() override { return Told("site ShowObject"); }
    HRESULT OnShowWindow(int32_t show) override { return Told("site OnShowWindow " + std::to_string(show)); }
    HRESULT RequestNewObjectLayout() override { return Told("site RequestNewObjectLayout"); }

private:
    static HRESULT Told(const std::string& what)
    {
        g_told.push_back(what);
        return S_OK;
    }
};

class RecordingHolder final : public plat::IOleAdviseHolder {
public:
    HRESULT QueryInterface(plat::REFIID, void** out) override
    {
        *out = nullptr;
        return plat::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT Advise(plat::IAdviseSink*, uint32_t*) override { return plat::E_NOTIMPL; }
    HRESULT Unadvise(uint32_t) override { return plat::E_NOTIMPL; }
    HRESULT EnumAdvise(plat::IEnumSTATDATA**) override { return plat::E_NOTIMPL; }
    HRESULT SendOnRename(plat::IMoniker* m) override
    {
        // The moniker is compared by address, not by the path it names, so the entry tells whether
        // the very moniker linked to the frame was passed on. Any other pointer, null included, is
        // written as "other".
        g_told.push_back(std::string("holder SendOnRename ") + (m == moniker ? "frame moniker" : "other"));
        return S_OK;
    }
    HRESULT SendOnSave() override
    {
        g_told.push_back("holder SendOnSave");
        return S_OK;
    }
    HRESULT SendOnClose() override
    {
        g_told.push_back("holder SendOnClose");
        return S_OK;
    }
    plat::IMoniker* moniker = nullptr;
};

class RecordingDataHolder final : public plat::IDataAdviseHolder {
public:
    HRESULT QueryInterface(plat::REFIID, void** out) override
    {
        *out = nullptr;
        return plat::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT Advise(plat::IDataObject*, plat::FORMATETC*, uint32_t, plat::IAdviseSink*, uint32_t*) override
    {
        return plat::E_NOTIMPL;
    }
    HRESULT Unadvise(uint32_t) override { return plat::E_NOTIMPL; }
    HRESULT EnumAdvise(plat::IEnumSTATDATA**) override { return plat::E_NOTIMPL; }
    HRESULT SendOnDataChange(plat::IDataObject* data, uint32_t reserved, uint32_t advf) override
    {
        // The entry holds the data object's identity and then both numbers. The frame's object
        // sent with two zeros reads "data SendOnDataChange frame data 0 0", which is the text the
        // table for code 8 compares with.
        g_told.push_back(std::string("data SendOnDataChange ") + (data == expected ? "frame data" : "other") + " " +
                         std::to_string(reserved) + " " + std::to_string(advf));
        return S_OK;
    }
    plat::IDataObject* expected = nullptr;
};

// A design frame with nothing but its embedding links and a modified flag of our choosing.
class LinkedFrame final : public V_DesignDocWindow {
public:
    int32_t IsModified() override { return modified; }
    ~LinkedFrame() override = default;
    int32_t modified = 1;
};

class NotifyOleClientsTest : public ::testing::Test {
protected:
    // The moniker and the data object each arrive with one reference that belongs to the fixture,
    // and TearDown gives it back. The recorders get the same two pointers to compare with, while
    // the frame stays unlinked until a test links it.
    void SetUp() override
    {
        g_told.clear();
        ASSERT_EQ(plat::CreateFileMoniker(u"/home/user/garden.rur", &moniker), S_OK);
        ASSERT_EQ(plat::CoCreateInstance(plat::CLSID_TransferObject, nullptr, plat::CLSCTX_INPROC_SERVER,
                                         plat::IID_IDataObject, reinterpret_cast<void**>(&data)),
                  S_OK);
        holder.moniker = moniker;
        dataHolder.expected = data;
    }
    void TearDown() override
    {
        // The links are the test's; the frame must not let them go.
        frame.oleMoniker = nullptr;
        frame.oleDataObject = nullptr;
        frame.oleClientSite = nullptr;
        frame.oleAdviseHolder = nullptr;
        frame.dataAdviseHolder = nullptr;
        // The frame is a member and is destroyed only after TearDown, so its links have to be null
        // before these last references go. Otherwise its destructor would meet pointers to objects
        // that are already released.
        data->Release();
        moniker->Release();
    }
    void LinkEverything()
    {
        frame.oleMoniker = moniker;
        frame.oleDataObject = data;
        frame.oleClientSite = &site;
        frame.oleAdviseHolder = &holder;
        frame.dataAdviseHolder = &dataHolder;
    }
    // Clearing first means the returned copy holds only what this one code caused, so a test can
    // call it repeatedly without counting earlier entries.
    std::vector<std::string> Told(int32_t code)
    {
        g_told.clear();
        NotifyOleClients(&frame, code);
        return g_told;
    }

    plat::IMoniker* moniker = nullptr;
    plat::IDataObject* data = nullptr;
    RecordingSite site;
    RecordingHolder holder;
    RecordingDataHolder dataHolder;
    LinkedFrame frame;
};

using Calls = std::vector<std::string>;

// The whole list is compared, so an entry also fails when a second receiver hears something. Codes
// 0, 9 and -3 lie just outside or below the range 1 to 8 and must reach nobody even though
// everything is linked.
TEST_F(NotifyOleClientsTest, EachCodeReachesItsOneReceiver)
{
    LinkEverything();
    const struct {
        int32_t code;
        Calls calls;
    } cases[] = {
        {1, {"holder SendOnSave"}},
        {2, {"holder SendOnRename frame moniker"}},
        {3, {"holder SendOnClose"}},
        {4, {"site OnShowWindow 1"}},
        {5, {"site OnShowWindow 0"}},
        {6, {"site ShowObject"}},
        {7, {"site SaveObject"}},
        {8, {"data SendOnDataChange frame data 0 0"}},
        {0, {}},
        {9, {}},
        {-3, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.code);
        EXPECT_EQ(Told(k.code), k.calls);
    }
}

// The steps build on one another: a link made in one step stays for the next. The site is
// therefore still present when the rename is tried, and the silence there can only come from the
// absent moniker.
TEST_F(NotifyOleClientsTest, AbsentReceiversAndAnUnmodifiedDocumentAreSilent)
{
    // Nothing linked: every code is silent.
    for (int32_t code = 1; code <= 8; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Told(code), Calls{});
    }
    // Only the client site: the holders' codes stay silent, the site's are heard.
    frame.oleClientSite = &site;
    EXPECT_EQ(Told(1), Calls{});
    EXPECT_EQ(Told(3), Calls{});
    EXPECT_EQ(Told(8), Calls{});
    EXPECT_EQ(Told(6), Calls{"site ShowObject"});
    // The save request only for a modified document.
    frame.modified = 0;
    EXPECT_EQ(Told(7), Calls{});
    frame.modified = 1;
    EXPECT_EQ(Told(7), Calls{"site SaveObject"});
    // A rename needs the moniker as well as the holder.
    frame.oleAdviseHolder = &holder;
    EXPECT_EQ(Told(2), Calls{});
    frame.oleMoniker = moniker;
    EXPECT_EQ(Told(2), Calls{"holder SendOnRename frame moniker"});
    // And no frame at all.
    g_told.clear();
    NotifyOleClients(nullptr, 1);
    EXPECT_EQ(g_told, Calls{});
}

class HimetricTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The headless backend gives a screen without a real display. Its resolution is read from
        // the device instead of being assumed, and it must be above zero because the expected
        // values divide by it.
        plat::StartupOptions o;
        o.backend = plat::BackendChoice::Headless;
        o.screenSize = {320, 240};
        ASSERT_TRUE(plat::Startup(o));
        plat::HDC dc = plat::GetDC(nullptr);
        across = plat::GetDeviceCaps(dc, plat::LOGPIXELSX);
        down = plat::GetDeviceCaps(dc, plat::LOGPIXELSY);
        plat::ReleaseDC(nullptr, dc);
        ASSERT_GT(across, 0);
        ASSERT_GT(down, 0);
    }
    void TearDown() override { plat::Shutdown(); }
    int32_t across = 0;
    int32_t down = 0;
};

// An inch is 25.4 mm and a HIMETRIC unit is 0.01 mm, hence 2540 units to the inch. On a screen of
// 96 pixels per inch, 2540 becomes 96 and 96 becomes 2540. Width and height are checked separately
// since the two resolutions may differ.
TEST_F(HimetricTest, AnInchIsTheScreensPixelsPerInch)
{
    plat::SIZEL px{}, hm{};
    HimetricToPixels({2540, 2540}, &px);
    EXPECT_EQ(px.cx, across);
    EXPECT_EQ(px.cy, down);
    PixelsToHimetric({across, down}, &hm);
    EXPECT_EQ(hm.cx, 2540);
    EXPECT_EQ(hm.cy, 2540);
    PixelsToHimetric({0, 0}, &hm);
    EXPECT_EQ(hm.cx, 0);
    EXPECT_EQ(hm.cy, 0);
}

// At 96 pixels per inch a size of 50 gives 50 * 2540 / 96 = 1322.9, so 1323 units, where cutting
// off would give 1322. The first size, -300, gives exactly -7937.5, a tie that must go to -7938.
TEST_F(HimetricTest, ConversionsRoundToTheNearestUnit)
{
    // Against exact arithmetic, rounded half away from zero, over sizes on both sides of 0.
    for (int32_t v = -300; v <= 3000; v += 7) {
        SCOPED_TRACE(v);
        plat::SIZEL hm{}, px{};
        PixelsToHimetric({v, v}, &hm);
        EXPECT_EQ(hm.cx, std::lround(v * 2540.0 / across));
        EXPECT_EQ(hm.cy, std::lround(v * 2540.0 / down));
        HimetricToPixels({v, v}, &px);
        EXPECT_EQ(px.cx, std::lround(v * static_cast<double>(across) / 2540.0));
        EXPECT_EQ(px.cy, std::lround(v * static_cast<double>(down) / 2540.0));
    }
}

}  // namespace
