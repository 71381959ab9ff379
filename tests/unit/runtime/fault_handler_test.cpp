// The fault handler: the run-time error each fault is reported as, its
// prefetch retry, the stack-segment check, the limit of 16 pending
// redirections and the end of a fault in the error path itself, on the
// memory backend.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/memory/memory_platform.h"
#include "platform/memory/memory_process.h"
#include "runtime/entry.h"
#include "runtime/errors.h"
#include "runtime/faults.h"
#include "runtime/reset.h"

using namespace platform;

namespace {

const std::uintptr_t FAULT_EIP = 0x00401234;
const std::uintptr_t FAULT_EBP = 0x0022FF00;
const std::uintptr_t FAULT_ESP = 0x0022FE00;
const std::uintptr_t ERROR_PATH = reinterpret_cast<std::uintptr_t>(&JUMPTOHANDLEERRORFRAME);

struct Fault {
    EXCEPTION_RECORD record{};
    CONTEXT context{};
    EXCEPTION_POINTERS pointers{&record, &context};

    explicit Fault(DWORD status, std::uintptr_t eip = FAULT_EIP) {
        record.ExceptionCode = status;
        context = {eip, FAULT_EBP, FAULT_ESP, _SS};
    }
    LONG handle() { return FAULT_HANDLER(&pointers); }
};

class FaultHandler : public ::testing::Test {
protected:
    void SetUp() override {
        memory_platform::reset();
        reset_runtime_state();
        _SS = 0x2B;
    }
    void TearDown() override {
        reset_runtime_state();
        _SS = 0;
    }
};

// What the handler left for the error path after translating one fault.
struct Translation {
    std::uint8_t error;
    bool reset_fpu;
};

// Hands a fault with the given status to the handler, which must redirect
// the thread to the error path with one pending slot.
Translation translate(DWORD status) {
    EXCEPTLEVEL = 0;
    Fault f(status);
    EXPECT_EQ(f.handle(), EXCEPTION_CONTINUE_EXECUTION);
    EXPECT_EQ(EXCEPTLEVEL, 1);
    EXPECT_EQ(EXCEPTEIP[0], reinterpret_cast<CODEPOINTER>(FAULT_EIP));
    EXPECT_EQ(f.context.Eip, ERROR_PATH);
    EXPECT_EQ(f.context.Ebp, FAULT_EBP);  // the error path needs the faulting frame
    EXPECT_EQ(f.context.Esp, FAULT_ESP);
    EXPECT_EQ(f.record.ExceptionCode, 0u);
    // The error that follows is at the faulting instruction, not after a call.
    EXPECT_TRUE(fault_error_pending);
    fault_error_pending = false;
    return {EXCEPTERROR[0], RESETFPU[0]};
}

// The run-time error each kind of fault is reported as, as the list of
// run-time errors gives them.
TEST_F(FaultHandler, EachKindOfFaultIsReportedAsItsRunTimeError) {
    const struct {
        const char* kind;
        std::uint8_t error;
        std::vector<DWORD> statuses;
    } kinds[] = {
        {"division by zero", 200, {STATUS_INTEGER_DIVIDE_BY_ZERO, STATUS_FLOAT_DIVIDE_BY_ZERO}},
        {"array bounds", 201, {STATUS_ARRAY_BOUNDS_EXCEEDED}},
        {"stack overflow", 202, {STATUS_STACK_OVERFLOW}},
        {"floating-point overflow", 205, {STATUS_FLOAT_OVERFLOW}},
        {"floating-point underflow", 206, {STATUS_FLOAT_UNDERFLOW, STATUS_FLOAT_DENORMAL_OPERAND}},
        {"invalid floating-point operation", 207,
         {STATUS_FLOAT_INVALID_OPERATION, STATUS_FLOAT_INEXACT_RESULT, STATUS_FLOAT_STACK_CHECK}},
        {"integer overflow", 215, {STATUS_INTEGER_OVERFLOW}},
        {"illegal instruction", 216, {STATUS_ILLEGAL_INSTRUCTION}},
        {"console interrupt", 217, {STATUS_CONTROL_C_EXIT}},
        {"privileged instruction", 218, {STATUS_PRIVILEGED_INSTRUCTION}},
    };
    for (const auto& kind : kinds) {
        for (DWORD status : kind.statuses) {
            SCOPED_TRACE(::testing::Message() << kind.kind << ", status 0x" << std::hex << status);
            EXPECT_EQ(translate(status).error, kind.error);
        }
    }
}

// A status the handler does not know is 217 when both top bits (error
// severity) are set, and 255 for any other severity.
TEST_F(FaultHandler, UnknownStatusesByTheirSeverity) {
    const struct {
        DWORD status;
        std::uint8_t error;
    } cases[] = {
        {STATUS_IN_PAGE_ERROR, 217},
        {STATUS_INVALID_SYSTEM_SERVICE, 217},
        {0xE06D7363u, 217},  // a customer code of error severity
        {0xC0000000u, 217},  // the severity bits alone
        {0xFFFFFFFFu, 217},
        {STATUS_BREAKPOINT, 255},  // warning
        {STATUS_SINGLE_STEP, 255},
        {0x80000000u, 255},
        {0xBFFFFFFFu, 255},  // only the top bit
        {0x40010005u, 255},  // informational
        {0x7FFFFFFFu, 255},
        {0x00000000u, 255},  // success
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "status 0x" << std::hex << c.status);
        EXPECT_EQ(translate(c.status).error, c.error);
    }
}

// The floating-point unit is reset before the report of every translated
// fault, except the four that the processor's integer side or the system
// raises: integer overflow, array bounds, privileged instruction and stack
// overflow.
TEST_F(FaultHandler, TheFloatingPointUnitIsResetExceptAfterIntegerAndSystemFaults) {
    const DWORD untouched[] = {STATUS_INTEGER_OVERFLOW, STATUS_ARRAY_BOUNDS_EXCEEDED,
                               STATUS_PRIVILEGED_INSTRUCTION, STATUS_STACK_OVERFLOW};
    const DWORD reset[] = {
        STATUS_INTEGER_DIVIDE_BY_ZERO, STATUS_FLOAT_DIVIDE_BY_ZERO, STATUS_FLOAT_DENORMAL_OPERAND,
        STATUS_FLOAT_INEXACT_RESULT,   STATUS_FLOAT_INVALID_OPERATION, STATUS_FLOAT_OVERFLOW,
        STATUS_FLOAT_STACK_CHECK,      STATUS_FLOAT_UNDERFLOW,         STATUS_ILLEGAL_INSTRUCTION,
        STATUS_CONTROL_C_EXIT,         STATUS_IN_PAGE_ERROR,           STATUS_BREAKPOINT,
        0x00000000u,
    };
    for (DWORD status : untouched) {
        SCOPED_TRACE(::testing::Message() << "status 0x" << std::hex << status);
        EXPECT_FALSE(translate(status).reset_fpu);
    }
    for (DWORD status : reset) {
        SCOPED_TRACE(::testing::Message() << "status 0x" << std::hex << status);
        EXPECT_TRUE(translate(status).reset_fpu);
    }
}

TEST_F(FaultHandler, AccessViolationOutsideAPrefetchIs216) {
    // 0F 19 is no prefetch; an unreadable instruction counts as none either.
    static const std::uint8_t not_prefetch[16] = {0x0F, 0x19, 0x00};
    memory_platform::make_readable(not_prefetch, sizeof not_prefetch);
    const std::uintptr_t eips[] = {reinterpret_cast<std::uintptr_t>(not_prefetch), 0x10};
    for (std::uintptr_t eip : eips) {
        EXCEPTLEVEL = 0;
        fault_error_pending = false;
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
    f.context.SegSs = 0x23;
    EXPECT_EQ(f.handle(), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(f.context.Eip, FAULT_EIP);
    EXPECT_EQ(f.record.ExceptionCode, STATUS_INTEGER_DIVIDE_BY_ZERO);
    EXPECT_EQ(EXCEPTLEVEL, 0);
}

TEST_F(FaultHandler, SixteenRedirectionsPendingAndTheNextIsDeclined) {
    for (int i = 0; i < MAXEXCEPTIONLEVEL; ++i) {
        // None of them on its error path yet: that would end the program.
        fault_error_pending = false;
        Fault f(STATUS_INTEGER_DIVIDE_BY_ZERO, FAULT_EIP + static_cast<std::uintptr_t>(i));
        ASSERT_EQ(f.handle(), EXCEPTION_CONTINUE_EXECUTION) << "redirection " << i;
    }
    EXPECT_EQ(EXCEPTLEVEL, 16);
    for (int i = 0; i < MAXEXCEPTIONLEVEL; ++i)
        EXPECT_EQ(EXCEPTEIP[i], reinterpret_cast<CODEPOINTER>(FAULT_EIP + static_cast<std::uintptr_t>(i)));

    fault_error_pending = false;
    Fault last(STATUS_ILLEGAL_INSTRUCTION);
    EXPECT_EQ(last.handle(), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_FALSE(fault_error_pending) << "a declined fault leads to no error";
    EXPECT_EQ(last.context.Eip, FAULT_EIP);
    EXPECT_EQ(last.record.ExceptionCode, STATUS_ILLEGAL_INSTRUCTION);
    EXPECT_EQ(EXCEPTLEVEL, 16);
}

// A fault in the error path before it recorded the error it carries (its
// stack gone, say) would only fault again if sent there again: the program
// ends with the carried error's status, the handler removed. Once the error
// is recorded, a fault (in the report, say) is translated as any other.
TEST_F(FaultHandler, AFaultInTheErrorPathEndsTheProgramWithTheErrorItCarries) {
    const struct {
        DWORD first;
        std::uint8_t error;
    } cases[] = {
        {STATUS_ACCESS_VIOLATION, 216},  // a stack overflow taken for an access violation
        {STATUS_STACK_OVERFLOW, 202},
        {STATUS_INTEGER_DIVIDE_BY_ZERO, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "first status 0x" << std::hex << c.first);
        reset_runtime_state();
        INSTALL_EXCEPTION_HANDLERS();
        Fault first(c.first);
        ASSERT_EQ(first.handle(), EXCEPTION_CONTINUE_EXECUTION);
        EXCEPTLEVEL = 0;  // taken up by the error path, which then faults
        Fault second(STATUS_ACCESS_VIOLATION, ERROR_PATH + 8);
        unsigned code = ~0u;
        try {
            second.handle();
            ADD_FAILURE() << "the fault in the error path was sent back there";
        } catch (const memory_platform::ProcessExit& e) {
            code = e.code;
        }
        EXPECT_EQ(code, c.error);
        EXPECT_EQ(ERRORCODE, c.error);
        EXPECT_EQ(memory_platform::installed_exception_filter(), nullptr);
        EXPECT_EQ(EXCEPTLEVEL, 0);
    }

    reset_runtime_state();
    Fault first(STATUS_STACK_OVERFLOW);
    ASSERT_EQ(first.handle(), EXCEPTION_CONTINUE_EXECUTION);
    EXCEPTLEVEL = 0;
    fault_error_pending = false;  // recorded by HANDLEERRORADDRFRAME
    Fault in_report(STATUS_ACCESS_VIOLATION);
    EXPECT_EQ(in_report.handle(), EXCEPTION_CONTINUE_EXECUTION);
    EXPECT_EQ(in_report.context.Eip, ERROR_PATH);
    EXPECT_EQ(EXCEPTERROR[0], 216);
}

TEST_F(FaultHandler, InstalledAsTheUnhandledExceptionFilterAndRemoved) {
    INSTALL_EXCEPTION_HANDLERS();
    EXPECT_EQ(memory_platform::installed_exception_filter(), &FAULT_HANDLER);

    memory_platform::set_raise_context({FAULT_EIP, FAULT_EBP, FAULT_ESP, _SS});
    RaiseException(STATUS_INTEGER_OVERFLOW, 0, 0, nullptr);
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
