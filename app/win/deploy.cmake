# Makes the folder a user takes (cmake -P, from app/CMakeLists.txt): PROGRAM stripped, alone in
# DEPLOY (Qt and the MinGW runtime are linked into it), and its debug data in DEBUG_FILE beside
# that folder, which the stripped program names through its debug link (for reading crash
# dumps). STRIP and OBJCOPY are the MinGW-w64 binutils. Nothing of an earlier run is left.
cmake_minimum_required(VERSION 3.25)

# Runs a command; the first failure ends the script.
function(kv_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}")
  endif()
endfunction()

get_filename_component(name ${PROGRAM} NAME)
file(REMOVE_RECURSE ${DEPLOY} ${DEBUG_FILE})
file(MAKE_DIRECTORY ${DEPLOY})
# The program is put together beside the folder and moved in last, so that an interrupted run
# leaves no half-made program in it.
set(staged ${DEPLOY}.staged.exe)
kv_run(${STRIP} --strip-all -o ${staged} ${PROGRAM})
# The link holds the debug file's name (not its folder) and checksum; a debugger looks for that
# file beside the program and in the folders it is told of.
kv_run(${OBJCOPY} --only-keep-debug ${PROGRAM} ${DEBUG_FILE})
kv_run(${OBJCOPY} --add-gnu-debuglink=${DEBUG_FILE} ${staged})
file(RENAME ${staged} ${DEPLOY}/${name})
