# Helpers that turn each source folder into a static library of its own.
set(QUILLON_LAYERS "" CACHE INTERNAL "")
set(QUILLON_LAYER_DEPS "" CACHE INTERNAL "")

# quillon_layer(name dep...) makes quillon_<name> from platform/<name>/*.cpp.
function(quillon_layer name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/${name}/*.cpp)
  # The Qt display of the control tree (and of the host's controls) is a library of its own.
  list(FILTER srcs EXCLUDE REGEX "/platform/[a-z]+/qt/")
  add_library(quillon_${name} STATIC ${srcs})
  target_include_directories(quillon_${name} PUBLIC ${CMAKE_SOURCE_DIR}/platform/${name} ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR})
  foreach(dep IN LISTS ARGN)
    target_link_libraries(quillon_${name} PUBLIC quillon_${dep})
  endforeach()
  set(QUILLON_LAYERS ${QUILLON_LAYERS} quillon_${name} CACHE INTERNAL "")
endfunction()

# quillon_module_lib(target folder dep...) compiles <folder>/*.cpp once, into
# the object library <target>_obj, and makes from it the static library
# <target> (linked with the given libraries, for the tests) whose objects the
# shared libraries also take.
function(quillon_module_lib target folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${target}_obj OBJECT ${srcs})
  target_include_directories(${target}_obj PUBLIC ${CMAKE_SOURCE_DIR}/${folder} ${CMAKE_SOURCE_DIR})
  add_library(${target} STATIC $<TARGET_OBJECTS:${target}_obj>)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/${folder} ${CMAKE_SOURCE_DIR})
  foreach(dep IN LISTS ARGN)
    target_link_libraries(${target} PUBLIC quillon_${dep})
    # The objects take only the layers' usage requirements; the modules reach
    # each other's headers from the source root.
    if(quillon_${dep} IN_LIST QUILLON_LAYERS)
      target_link_libraries(${target}_obj PUBLIC quillon_${dep})
    else()
      target_include_directories(${target}_obj PUBLIC ${CMAKE_SOURCE_DIR}/${dep})
    endif()
  endforeach()
endfunction()

# quillon_test(folder libs...) makes test_<folder> from tests/<folder>/*.cpp.
function(quillon_test folder)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  add_executable(test_${folder} ${srcs})
  target_include_directories(test_${folder} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${folder} PRIVATE quillon_testsupport ${ARGN} GTest::gtest GTest::gmock)
  gtest_discover_tests(test_${folder} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QUILLON_TEST=1")
endfunction()
