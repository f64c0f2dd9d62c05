# Fails when a patch left rejected hunks in DIR: cmake -DDIR=<folder> -P NoRejects.cmake
file(GLOB_RECURSE _rejects ${DIR}/*.rej)
if(_rejects)
  message(FATAL_ERROR "Patches did not apply cleanly: ${_rejects}")
endif()
