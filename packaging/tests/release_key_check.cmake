# Configures the project (the domain library alone) under each kind of build and update key, and
# checks that only development builds may trust the development key.
#   cmake -DSOURCE=<project> -DWORK=<scratch folder> -DDEV_KEY=<development key> -P release_key_check.cmake
set(other_key "srGbGvMZ7sSyFJ3IaPKulSVPaMsxWdfV/qocxiIkWgs=")
set(refusal "must not trust the development update key")

function(configure_case name expect_refusal)
  set(dir ${WORK}/${name})
  file(REMOVE_RECURSE ${dir})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${dir} -G Ninja -DVELDORN_BUILD_CLIENT=OFF
            -DVELDORN_BUILD_SERVER=OFF -DVELDORN_BUILD_TESTS=OFF -DVELDORN_BUILD_BENCH=OFF ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(REMOVE_RECURSE ${dir})
  string(FIND "${output}" "${refusal}" at)
  if(expect_refusal AND (result EQUAL 0 OR at EQUAL -1))
    message(FATAL_ERROR "${name}: configured without refusing the development key:\n${output}")
  elseif(NOT expect_refusal AND NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: refused to configure:\n${output}")
  endif()
  message(STATUS "${name}: as expected")
endfunction()

configure_case(release-without-key TRUE -DCMAKE_BUILD_TYPE=Release)
configure_case(release-with-the-development-key TRUE -DCMAKE_BUILD_TYPE=Release -DVELDORN_UPDATE_PUBLIC_KEY=${DEV_KEY})
configure_case(packaging-without-key TRUE -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDORN_PACKAGING=ON)
configure_case(release-with-its-own-key FALSE -DCMAKE_BUILD_TYPE=Release -DVELDORN_UPDATE_PUBLIC_KEY=${other_key})
configure_case(development-build FALSE -DCMAKE_BUILD_TYPE=RelWithDebInfo)
