/* Stands in for libdw.so.1 where a run must find the library without its
   routines (the failing run without source lines). */
int libdw_without_routines;
