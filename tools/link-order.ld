/* The start runs _init, and every call to memcpy, strlen and the like goes
   through the .iplt's stubs; lld puts both after .text, where the coldest
   code ends up, so they kept a 64 KiB window of it resident. Before .text
   they sit beside the code the start runs first. The rest of lld's layout
   stays as it is. */
SECTIONS {
  .init : { KEEP (*(SORT_NONE(.init))) }
  .iplt : { *(.iplt) }
} INSERT BEFORE .text;
