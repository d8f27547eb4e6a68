# Makes the folder a user takes (cmake -P, from app/CMakeLists.txt): the program and the Qt
# libraries and plugins it loads, all stripped, in DEPLOY; the program's debug data beside that
# folder in DEBUG_FILE, which the stripped program names through its debug link (for reading
# crash dumps); and ZIP, the same files under one top folder named TOP.
#
# FILES (written by file(GENERATE)) sets KV_PROGRAM, KV_LIBRARIES and KV_PLUGINS, the last as
# pairs of a plugin folder and a plugin file. STRIP and OBJCOPY are the MinGW-w64 binutils;
# without them (a Microsoft compiler's build) the files are copied as they are.
cmake_minimum_required(VERSION 3.25)
include(${FILES})

# The files are put together in a folder with the top folder's name, in a stage folder, and
# that folder becomes DEPLOY once the zip is made; nothing of an earlier run is left.
get_filename_component(stage ${ZIP} DIRECTORY)
set(stage ${stage}/deploy-stage)
set(folder ${stage}/${TOP})
file(REMOVE_RECURSE ${stage} ${DEPLOY} ${ZIP} ${DEBUG_FILE})
file(MAKE_DIRECTORY ${folder})

# Runs a command in the stage folder; the first failure ends the script.
function(kv_run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${stage} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}")
  endif()
endfunction()

# Puts a file into a folder, stripped when STRIP is set.
function(kv_put file destination)
  get_filename_component(name ${file} NAME)
  file(MAKE_DIRECTORY ${destination})
  if(STRIP)
    kv_run(${STRIP} --strip-all -o ${destination}/${name} ${file})
  else()
    file(COPY ${file} DESTINATION ${destination})
  endif()
endfunction()

kv_put(${KV_PROGRAM} ${folder})
if(OBJCOPY)
  # The link holds the debug file's name (not its folder) and checksum; a debugger looks for
  # that file beside the program and in the folders it is told of.
  get_filename_component(program_name ${KV_PROGRAM} NAME)
  kv_run(${OBJCOPY} --only-keep-debug ${KV_PROGRAM} ${DEBUG_FILE})
  kv_run(${OBJCOPY} --add-gnu-debuglink=${DEBUG_FILE} ${folder}/${program_name})
endif()
foreach(library IN LISTS KV_LIBRARIES)
  kv_put(${library} ${folder})
endforeach()
while(KV_PLUGINS)
  list(POP_FRONT KV_PLUGINS kind plugin)
  kv_put(${plugin} ${folder}/${kind})
endwhile()

kv_run(${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${TOP})
file(RENAME ${folder} ${DEPLOY})
file(REMOVE_RECURSE ${stage})
