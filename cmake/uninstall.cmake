# `cmake --build BUILD --target uninstall`: removes what the last full
# `cmake --install BUILD` wrote (BUILD/install_manifest.txt, under the same
# DESTDIR), then those of the project's own folders it left empty.
#   cmake -DMANIFEST=... -DOWN_FOLDERS="lib/zell|share/korravellin|..." -P uninstall.cmake
# OWN_FOLDERS are relative to the prefix, which --prefix may have changed at
# install time: a folder is the project's own if its path ends in one of
# them, or lies inside one.

cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} does not exist: nothing was installed from this build")
endif()
string(REPLACE "|" ";" OWN_FOLDERS "${OWN_FOLDERS}")
file(STRINGS "${MANIFEST}" installed)
set(parents "")
foreach(file IN LISTS installed)
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
  endif()
  get_filename_component(parent "${file}" DIRECTORY)
  list(APPEND parents "${parent}")
endforeach()

# Deepest first, so a folder's empty subfolders go before it.
list(REMOVE_DUPLICATES parents)
list(SORT parents ORDER DESCENDING)
foreach(dir IN LISTS parents)
  while(TRUE)
    set(ours FALSE)
    foreach(own IN LISTS OWN_FOLDERS)
      string(FIND "${dir}/" "/${own}/" at)
      if(at GREATER_EQUAL 0)
        set(ours TRUE)
      endif()
    endforeach()
    file(GLOB left "$ENV{DESTDIR}${dir}/*" "$ENV{DESTDIR}${dir}/.*")
    if(NOT ours OR left OR NOT IS_DIRECTORY "$ENV{DESTDIR}${dir}")
      break()
    endif()
    message(STATUS "Removing: $ENV{DESTDIR}${dir}/")
    file(REMOVE_RECURSE "$ENV{DESTDIR}${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
