// The fault handler's mapping table, its prefetch retry, the stack-segment
// check and the limit of 16 pending redirections, on the memory backend.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/memory/memory_platform.h"
#include "platform/memory/memory_process.h"
#include "runtime/entry.h"
#include "runtime/faults.h"

using namespace platform;

namespace {

// The tests only compare these register values. The access violation tests, where the bytes at the
// instruction matter, pass an address of their own.
const std::uintptr_t FAULT_EIP = 0x00401234;
const std::uintptr_t FAULT_EBP = 0x0022FF00;
const std::uintptr_t FAULT_ESP = 0x0022FE00;
// The address the handler puts in the context's Eip, so that continuing execution enters the error
// path instead of the faulting instruction.
const std::uintptr_t ERROR_PATH = reinterpret_cast<std::uintptr_t>(&JUMPTOHANDLEERRORFRAME);

// One fault as the system would present it to the filter. The pointers member refers to this
// object's own record and context, so a copy would still point into the original.
struct Fault {
    EXCEPTION_RECORD record{};
    CONTEXT context{};
    EXCEPTION_POINTERS pointers{&record, &context};

    explicit Fault(DWORD status, std::uintptr_t eip = FAULT_EIP) {
        record.ExceptionCode = status;
        // The stack segment is read from _SS at construction, so _SS has to be set before a Fault
        // is made; a test for a foreign segment changes it afterwards.
        context = {eip, FAULT_EBP, FAULT_ESP, _SS};
    }
    // The handler edits the record and the context in place, and the tests read its effects from
    // those members after the call.
    LONG handle() { return SYSWIN32_I386_EXCEPTION_HANDLER(&pointers); }
};

class FaultHandler : public ::testing::Test {
protected:
    void SetUp() override {
        memory_platform::reset();
        // The pending level and its slots are globals, so an entry left by one test would shift
        // the slot that the next one checks.
        reset_fault_state();
        _SS = 0x2B;
    }
    void TearDown() override {
        reset_fault_state();
        _SS = 0;
    }
};

struct MappingCase {
    DWORD status;
    std::uint8_t error;
    bool reset_fpu;
};

// Every row of the table, and the two rows for codes it does not list.
const MappingCase MAPPING[] = {
    {STATUS_ILLEGAL_INSTRUCTION, 216, true},
    {STATUS_ARRAY_BOUNDS_EXCEEDED, 201, false},
    {STATUS_FLOAT_DENORMAL_OPERAND, 206, true},
    {STATUS_FLOAT_DIVIDE_BY_ZERO, 200, true},
    {STATUS_FLOAT_INEXACT_RESULT, 207, true},
    {STATUS_FLOAT_INVALID_OPERATION, 207, true},
    {STATUS_FLOAT_OVERFLOW, 205, true},
    {STATUS_FLOAT_STACK_CHECK, 207, true},
    {STATUS_FLOAT_UNDERFLOW, 206, true},
    {STATUS_INTEGER_DIVIDE_BY_ZERO, 200, true},
    {STATUS_INTEGER_OVERFLOW, 215, false},
    {STATUS_PRIVILEGED_INSTRUCTION, 218, false},
    {STATUS_STACK_OVERFLOW, 202, false},
    {STATUS_CONTROL_C_EXIT, 217, true},
    {STATUS_IN_PAGE_ERROR, 217, true},    // unlisted, error severity
    {0xE06D7363u, 217, true},             // unlisted, error severity (both top bits set)
    {STATUS_BREAKPOINT, 255, true},       // warning severity
    {STATUS_SINGLE_STEP, 255, true},
    {0x40010005u, 255, true},             // informational
    {0x80000000u | 0x00000005u, 255, true},
    {0x00000000u, 255, true},             // success severity
};

TEST_F(FaultHandler, MapsEachStatusToItsErrorAndRedirects) {
    for (const MappingCase& c : MAPPING) {
        SCOPED_TRACE(::testing::Message() << "status 0x" << std::hex << c.status);
        // Each row starts with nothing pending. The table has 21 rows and only 16 redirections can
        // be pending, so without this the later rows would be declined; it also keeps each result
        // in slot 0.
        EXCEPTLEVEL = 0;
        Fault f(c.status);
        EXPECT_EQ(f.handle(), EXCEPTION_CONTINUE_EXECUTION);
        EXPECT_EQ(EXCEPTLEVEL, 1);
        // The faulting address has to be saved in the slot, because the context's Eip is
        // overwritten with the error path.
        EXPECT_EQ(EXCEPTEIP[0], reinterpret_cast<CODEPOINTER>(FAULT_EIP));
        EXPECT_EQ(EXCEPTERROR[0], c.error);
        EXPECT_EQ(RESETFPU[0], c.reset_fpu);
        EXPECT_EQ(f.context.Eip, ERROR_PATH);
        EXPECT_EQ(f.context.Ebp, FAULT_EBP);  // the error path needs the faulting frame
        EXPECT_EQ(f.context.Esp, FAULT_ESP);
        EXPECT_EQ(f.record.ExceptionCode, 0u);
    }
}

TEST_F(FaultHandler, AccessViolationOutsideAPrefetchIs216) {
    // 0F 19 is no prefetch; an unreadable instruction counts as none either.
    static const std::uint8_t not_prefetch[16] = {0x0F, 0x19, 0x00};
    memory_platform::make_readable(not_prefetch, sizeof not_prefetch);
    // Only the first address was made readable. The second makes the handler's read of the
    // instruction fail, which must end in the same error 216.
    const std::uintptr_t eips[] = {reinterpret_cast<std::uintptr_t>(not_prefetch), 0x10};
    for (std::uintptr_t eip : eips) {
        EXCEPTLEVEL = 0;
        Fault f(STATUS_ACCESS_VIOLATION, eip);
        EXPECT_EQ(f.handle(), EXCEPTION_CONTINUE_EXECUTION);
        EXPECT_EQ(EXCEPTLEVEL, 1);
        EXPECT_EQ(EXCEPTERROR[0], 216);
        EXPECT_TRUE(RESETFPU[0]);
        EXPECT_EQ(EXCEPTEIP[0], reinterpret_cast<CODEPOINTER>(eip));
        EXPECT_EQ(f.context.Eip, ERROR_PATH);
    }
}

TEST_F(FaultHandler, AccessViolationAtAPrefetchRetriesTheInstruction) {
    // A prefix byte comes before 0F 18, so the handler has to look past it to recognise the
    // prefetch.
    static const std::uint8_t prefetch[16] = {0x3E, 0x0F, 0x18, 0x06};
    memory_platform::make_readable(prefetch, sizeof prefetch);
    const auto eip = reinterpret_cast<std::uintptr_t>(prefetch);
    Fault f(STATUS_ACCESS_VIOLATION, eip);
    EXPECT_EQ(f.handle(), EXCEPTION_CONTINUE_EXECUTION);
    EXPECT_EQ(f.record.ExceptionCode, 0u);
    EXPECT_EQ(f.context.Eip, eip);  // the same instruction again
    EXPECT_EQ(EXCEPTLEVEL, 0);      // and no error
}

TEST_F(FaultHandler, AnotherStackSegmentIsLeftToTheSystem) {
    Fault f(STATUS_INTEGER_DIVIDE_BY_ZERO);
    // This differs from the 0x2B in _SS, which is enough for the handler to step aside. It must
    // then leave the record and the context untouched, so that the system sees the original fault.
    f.context.SegSs = 0x23;
    EXPECT_EQ(f.handle(), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(f.context.Eip, FAULT_EIP);
    EXPECT_EQ(f.record.ExceptionCode, STATUS_INTEGER_DIVIDE_BY_ZERO);
    EXPECT_EQ(EXCEPTLEVEL, 0);
}

TEST_F(FaultHandler, SixteenRedirectionsPendingAndTheNextIsDeclined) {
    for (int i = 0; i < MAXEXCEPTIONLEVEL; ++i) {
        // Each fault gets its own address, so the loop below can tell whether every slot kept its
        // own entry.
        Fault f(STATUS_INTEGER_DIVIDE_BY_ZERO, FAULT_EIP + static_cast<std::uintptr_t>(i));
        ASSERT_EQ(f.handle(), EXCEPTION_CONTINUE_EXECUTION) << "redirection " << i;
    }
    EXPECT_EQ(EXCEPTLEVEL, 16);
    for (int i = 0; i < MAXEXCEPTIONLEVEL; ++i)
        EXPECT_EQ(EXCEPTEIP[i], reinterpret_cast<CODEPOINTER>(FAULT_EIP + static_cast<std::uintptr_t>(i)));

    Fault last(STATUS_ILLEGAL_INSTRUCTION);
    // With all 16 slots taken the handler must refuse before it changes anything: the address, the
    // status and the level all stay as they were.
    EXPECT_EQ(last.handle(), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(last.context.Eip, FAULT_EIP);
    EXPECT_EQ(last.record.ExceptionCode, STATUS_ILLEGAL_INSTRUCTION);
    EXPECT_EQ(EXCEPTLEVEL, 16);
}

TEST_F(FaultHandler, InstalledAsTheUnhandledExceptionFilterAndRemoved) {
    INSTALL_EXCEPTION_HANDLERS();
    EXPECT_EQ(memory_platform::installed_exception_filter(), &SYSWIN32_I386_EXCEPTION_HANDLER);

    // RaiseException takes no registers, so the context the filter will see is set beforehand. It
    // carries _SS, or the stack-segment check would decline the fault.
    memory_platform::set_raise_context({FAULT_EIP, FAULT_EBP, FAULT_ESP, _SS});
    RaiseException(STATUS_INTEGER_OVERFLOW, 0, 0, nullptr);
    // This stops the test if nothing was recorded, since the next line reads the first element.
    ASSERT_EQ(memory_platform::raised_exceptions().size(), 1u);
    const memory_platform::RaisedException& raised = memory_platform::raised_exceptions()[0];
    EXPECT_TRUE(raised.filter_called);
    EXPECT_EQ(raised.verdict, EXCEPTION_CONTINUE_EXECUTION);
    EXPECT_EQ(raised.context_after.Eip, ERROR_PATH);
    EXPECT_EQ(EXCEPTERROR[0], 215);

    REMOVE_EXCEPTION_HANDLERS();
    EXPECT_EQ(memory_platform::installed_exception_filter(), nullptr);
}

}  // namespace
