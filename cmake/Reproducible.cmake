# SPDX-License-Identifier: Apache-2.0
# No path of the source or build folder in what is compiled (debugging information,
# __FILE__), so that two builds of one commit in different folders give the same objects,
# and the same binary, build id included. The build folder's map comes last, so that GCC
# takes it for a build folder below the source folder.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=."
                    "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
