// The port's defaults, setter rules and what each setting hands to the driver.
#include <string>
#include <vector>

#include "tests/serial/PortFixture.h"

namespace serial::testing {
namespace {

using platform::fake::CommCallRecord;

// Constructing the port over the fake comm API records no driver call, so every default below is
// only stored until an open; a ReadInterval of -1 is the stored default.
TEST(FreshPort, HasTheComponentDefaults) {
    platform::fake::VirtualClock clock;
    platform::fake::FakeCommApi comm{clock};
    TBComPort port{comm};
    EXPECT_EQ(port.BaudRate(), br9600);
    EXPECT_EQ(port.ByteSize(), bs8);
    EXPECT_EQ(port.InBufSize(), 2048);
    EXPECT_EQ(port.OutBufSize(), 2048);
    EXPECT_EQ(port.Parity(), paNone);
    EXPECT_EQ(port.Port(), "COM2");
    EXPECT_EQ(port.SyncMethod(), smThreadSync);
    EXPECT_EQ(port.StopBits(), sb1);
    const TComTimeouts& t = port.Timeouts();
    EXPECT_EQ(t.OwnerPort(), &port);
    EXPECT_EQ(std::vector<int>({t.ReadInterval(), t.ReadTotalMultiplier(), t.ReadTotalConstant(),
                                t.WriteTotalMultiplier(), t.WriteTotalConstant()}),
              std::vector<int>({-1, 0, 0, 100, 1000}));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.PortHandle(), platform::kInvalidCommHandle);
    EXPECT_EQ(EventsToMask(port.MonitoredEvents()), 0x05BDu);
    EXPECT_TRUE(comm.Calls().empty());
}

using Settings = PortFixture;

// The fixture's port is opened first, because only an open port hands a buffer size to the driver
// through SetupComm.
TEST_F(Settings, BufferSizesAreStoredEvenAndReachTheDriverOnlyWhenChanged) {
    struct Case {
        std::int32_t set;
        std::int32_t stored;
    };
    ASSERT_TRUE(port.Open());
    // Each case pairs a requested size with the stored one: 2049 becomes 2048 and 1 becomes 0,
    // while -3 and 4096 are kept as given.
    for (const Case c : {Case{2049, 2048}, Case{1, 0}, Case{-3, -3}, Case{4096, 4096}}) {
        comm.ClearCalls();
        port.SetInBufSize(c.set);
        EXPECT_EQ(port.InBufSize(), c.stored) << c.set;
        const auto setups = comm.Calls(CommCall::SetupComm);
        ASSERT_EQ(setups.size(), 1u) << c.set;
        // The stored value, not the requested one, reaches the driver cast to unsigned, and Value2
        // carries the unchanged output size of 2048.
        EXPECT_EQ(setups[0].Value, static_cast<std::uint32_t>(c.stored));
        EXPECT_EQ(setups[0].Value2, 2048u);
    }
    comm.ClearCalls();
    // 4096 is already stored from the last case and 2048 is the output default, so neither call
    // reaches SetupComm.
    port.SetInBufSize(4096);  // the stored value again
    port.SetOutBufSize(2048);
    EXPECT_TRUE(comm.Calls(CommCall::SetupComm).empty());
    // 7 is stored as 6, and the next SetupComm carries it as the output size.
    port.SetOutBufSize(7);
    EXPECT_EQ(port.OutBufSize(), 6);
    EXPECT_EQ(comm.Calls(CommCall::SetupComm).back().Value2, 6u);
}

// While closed, each setter only stores its value; the open then hands the stored line settings,
// buffer size and timeouts to the driver together.
TEST_F(Settings, ChangesWhileClosedReachTheDriverAtTheNextOpen) {
    port.SetBaudRate(br115200);
    port.SetParity(paEven);
    port.SetByteSize(bs7);
    port.SetStopBits(sb2);
    port.SetInBufSize(1025);
    port.Timeouts().SetReadInterval(-5);
    EXPECT_TRUE(comm.Calls().empty());
    ASSERT_TRUE(port.Open());
    const auto state = comm.Calls(CommCall::SetCommState).at(0).State;
    EXPECT_EQ(state.BaudRate, 115200u);
    // The Flags word differs from the parity-none value 0x1011 checked below, because parity is
    // set.
    EXPECT_EQ(state.Flags, 0x1013u);
    EXPECT_EQ(state.ByteSize, 7);
    EXPECT_EQ(state.Parity, 2);
    EXPECT_EQ(state.StopBits, 2);
    // 1025 is stored as 1024 even while closed.
    EXPECT_EQ(comm.Calls(CommCall::SetupComm).at(0).Value, 1024u);
    // The negative read interval reaches the driver as 0xFFFFFFFF.
    EXPECT_EQ(comm.Calls(CommCall::SetCommTimeouts).at(0).Timeouts.ReadIntervalTimeout, 0xFFFFFFFFu);
}

TEST_F(Settings, LineSettingsFillTheControlBlock) {
    ASSERT_TRUE(port.Open());
    const std::uint32_t rates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                   19200, 38400, 56000, 57600, 115200, 128000, 256000};
    // The rates array is indexed by the enum's value, with br110 as 0; at br9600, the value
    // already stored, br110 is set and 110 expected instead.
    for (int rate = br110; rate <= br256000; ++rate) {
        port.SetBaudRate(static_cast<TBaudRate>(rate == br9600 ? br110 : rate));
        EXPECT_EQ(comm.Calls(CommCall::SetCommState).back().State.BaudRate, rates[rate == br9600 ? 0 : rate]);
    }
    for (int parity = paNone; parity <= paSpace; ++parity) {
        // Setting another parity first for paNone makes each step a change from the value stored
        // before it.
        port.SetParity(static_cast<TParity>(parity == paNone ? paOdd : parity));
        port.SetParity(static_cast<TParity>(parity));
        const platform::Dcb dcb = comm.Calls(CommCall::SetCommState).back().State;
        EXPECT_EQ(dcb.Flags, parity == paNone ? 0x1011u : 0x1013u) << parity;
        // The parity enum's value is the code handed to the driver, from 0 for paNone to paSpace.
        EXPECT_EQ(dcb.Parity, parity);
        EXPECT_EQ(dcb.DCBlength, 28u);
        EXPECT_EQ(dcb.XonChar, 0x11);
        EXPECT_EQ(dcb.XoffChar, 0x13);
        EXPECT_EQ(dcb.XonLim, 0);
        EXPECT_EQ(dcb.XoffLim, 0);
        EXPECT_EQ(dcb.ErrorChar + dcb.EofChar + dcb.EvtChar, 0);
    }
    port.SetByteSize(bs5);
    port.SetStopBits(sb1_5);
    const platform::Dcb dcb = comm.Calls(CommCall::SetCommState).back().State;
    EXPECT_EQ(dcb.ByteSize, 5);
    // sb1_5 reaches the driver as 1, next to sb2 as 2 in the test above.
    EXPECT_EQ(dcb.StopBits, 1);
}

TEST_F(Settings, ATimeOutChangeWhileOpenHandsAllFiveValuesOver) {
    ASSERT_TRUE(port.Open());
    // The line-event thread's first event wait is recorded before the calls are cleared.
    ASSERT_TRUE(comm.AwaitEventWait(5000));
    comm.ClearCalls();
    // In this fixture every timeout holds 1, as the texts below show, so setting 1 changes
    // nothing.
    port.Timeouts().SetReadTotalConstant(1);  // unchanged: no call
    EXPECT_TRUE(comm.Calls(CommCall::SetCommTimeouts).empty());
    // Each change hands all five values in the order read interval, read multiplier, read
    // constant, write multiplier, write constant; -5 and -1 both arrive as 4294967295.
    port.Timeouts().SetWriteTotalConstant(-5);
    port.Timeouts().SetReadInterval(-1);
    EXPECT_EQ(comm.CallTexts(), (std::vector<std::string>{"SetCommTimeouts(1,1,1,1,4294967295)",
                                                          "SetCommTimeouts(4294967295,1,1,1,4294967295)"}));

    // A settings object of its own copies without applying; the port's setter then applies.
    TComTimeouts other;
    other.SetReadInterval(7);
    other.Assign(port.Timeouts());
    EXPECT_EQ(other.ReadInterval(), -1);
    other.SetReadTotalMultiplier(3);
    comm.ClearCalls();
    // SetTimeouts applies the copied values with a single call.
    port.SetTimeouts(other);
    EXPECT_EQ(comm.CallTexts(), (std::vector<std::string>{"SetCommTimeouts(4294967295,3,1,1,4294967295)"}));
}

TEST_F(Settings, PortAndSyncMethodCannotChangeWhileOpen) {
    port.SetPort("COM7");
    port.SetSyncMethod(smNone);
    port.SetSyncMethod(smThreadSync);
    ASSERT_TRUE(port.Open());
    // The name already set is refused as well as a new one, so the check is on the open state, not
    // on a change.
    for (const char* name : {"COM7", "COM3"}) {
        try {
            port.SetPort(name);
            FAIL() << "port changed while open";
        } catch (const EComPort& error) {
            EXPECT_STREQ(error.what(), "Неможна змінювати властивості, доки порт відкритий");
        }
    }
    EXPECT_EQ(port.Port(), "COM7");
    // Setting the same sync method while open is allowed, and only a different one throws.
    EXPECT_NO_THROW(port.SetSyncMethod(smThreadSync));
    EXPECT_THROW(port.SetSyncMethod(smWindowSync), EComPort);
    EXPECT_EQ(port.SyncMethod(), smThreadSync);
}

TEST_F(Settings, ARefusedSettingKeepsTheNewValueAndThePortOpen) {
    ASSERT_TRUE(port.Open());
    // The fake refuses the next SetCommState; the new value is stored before the driver is asked
    // and stays after the refusal.
    comm.Fail(CommCall::SetCommState, 87, 1);
    try {
        port.SetBaudRate(br256000);
        FAIL() << "refusal not raised";
    } catch (const EComPort& error) {
        EXPECT_STREQ(error.what(), "Помилка функції SetCommState\nНеобхідно повторно відкрити програму!");
    }
    EXPECT_EQ(port.BaudRate(), br256000);
    EXPECT_TRUE(port.IsOpen());
    comm.Fail(CommCall::SetCommTimeouts, 87, 1);
    EXPECT_THROW(port.Timeouts().SetReadInterval(5), EComPort);
    EXPECT_EQ(port.Timeouts().ReadInterval(), 5);
    comm.Fail(CommCall::SetupComm, 87, 1);
    EXPECT_THROW(port.SetOutBufSize(100), EComPort);
    EXPECT_EQ(port.OutBufSize(), 100);
    EXPECT_TRUE(port.IsOpen());
}

}  // namespace
}  // namespace serial::testing
