# Fails unless EXECUTABLE, a Windows executable, imports only DLLs that every Windows installation
# has: a statically linked build carries the C++ runtime, the GCC support library and the thread
# library inside, so it runs on a machine without MinGW.
#   cmake -DOBJDUMP=<objdump> -DEXECUTABLE=<file.exe> -P check-system-imports.cmake
cmake_minimum_required(VERSION 3.25)

set(system_dlls kernel32.dll kernelbase.dll ntdll.dll msvcrt.dll ucrtbase.dll user32.dll
    advapi32.dll shell32.dll ws2_32.dll bcrypt.dll)

execute_process(COMMAND "${OBJDUMP}" -p "${EXECUTABLE}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXECUTABLE} failed: ${failed}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" import_lines "${dump}")
if(NOT import_lines)
  message(FATAL_ERROR "${EXECUTABLE}: no imported DLLs found; not a Windows executable?")
endif()

set(imports "")
set(foreign "")
foreach(line IN LISTS import_lines)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  list(APPEND imports "${dll}")
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST system_dlls AND NOT lower MATCHES "^api-ms-win-")
    list(APPEND foreign "${dll}")
  endif()
endforeach()

if(foreign)
  message(FATAL_ERROR "${EXECUTABLE} imports DLLs that are not part of Windows: ${foreign}")
endif()
message(STATUS "${EXECUTABLE} imports only system DLLs: ${imports}")
