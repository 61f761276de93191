# ctest (32-bit build): cmake -DOBJDUMP=... "-DARCHIVES=a.a;b.obj;..." -P check_sse.cmake
#
# On 32-bit x86, gcc computes with the x87 unit unless told -msse2
# -mfpmath=sse; x87 arithmetic rounds to 80-bit extended precision and gives
# other last bits than the 64-bit builds. The disassembly of our own object
# code must hold no x87 arithmetic instruction. (x87 loads and stores remain:
# the 32-bit calling convention returns a double in the x87 register st(0).)
# The C runtime's math functions are not ours and are not checked.
cmake_minimum_required(VERSION 3.25)
set(X87_ARITHMETIC "f(add|addp|iadd|sub|subp|subr|subrp|isub|isubr|mul|mulp|imul|div|divp|divr|divrp|idiv|idivr|sqrt|sin|cos|sincos|ptan|patan|yl2x|yl2xp1|2xm1|scale|prem|prem1|rndint|xtract)")
set(found "")
set(count 0)
foreach(a ${ARCHIVES})
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${a} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d ${a} failed (${status}): ${err}")
  endif()
  string(REGEX MATCHALL "\n[ \t]+[0-9a-f]+:[ \t]+${X87_ARITHMETIC}[ \t\n][^\n]*" hits "${text}")
  string(REGEX MATCHALL "\n[ \t]+[0-9a-f]+:[ \t]+[a-z]" instructions "${text}")
  list(LENGTH instructions n)
  math(EXPR count "${count} + ${n}")
  foreach(h ${hits})
    string(STRIP "${h}" h)
    string(APPEND found "  ${a}: ${h}\n")
  endforeach()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no instructions disassembled from ${ARCHIVES}")
endif()
if(found)
  message(FATAL_ERROR "x87 arithmetic in our object code (is -mfpmath=sse missing?):\n${found}")
endif()
message(STATUS "${count} instructions, no x87 arithmetic")
