#ifndef LIST_H
#define LIST_H

/* A singly linked list of named values.
 * Block comments do not nest: /* here */
typedef struct node {
    struct node *next;      // the following node, or NULL
    const char  *name;
    unsigned long value;
} NODE;

#define LIST_EMPTY(l)   ((l) == 0)
#define QUOTE           '\''
#define BACKSLASH       '\\'
static const char banner[] = "list \"v1\" ""(c) 1991";

extern NODE *list_find(NODE *head, const char *name);
extern int   list_count(const NODE *head); /* 0 for an empty list */

#endif /* LIST_H */
